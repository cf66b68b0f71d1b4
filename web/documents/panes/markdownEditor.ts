// The markdown editor the panes share: Crepe with its default features, loaded on first use
// so the main bundle does not carry it.

export interface MarkdownEditorSession {
  /** Stops listening and destroys the editor, now or as soon as its start completes. */
  dispose(): void;
}

export interface MarkdownEditorOptions {
  root: HTMLElement;
  text: string;
  onChange(markdown: string): void;
  onError?(error: unknown): void;
}

let crepeModule: Promise<typeof import('@milkdown/crepe')> | null = null;

function loadCrepe(): Promise<typeof import('@milkdown/crepe')> {
  crepeModule ??= Promise.all([
    import('@milkdown/crepe'),
    import('@milkdown/crepe/theme/common/style.css'),
    import('./crepeTheme.css'),
  ]).then(([module]) => module);
  // A failed load may be retried by the next editor.
  crepeModule.catch(() => {
    crepeModule = null;
  });
  return crepeModule;
}

/**
 * Empties `root` and starts an editor in it. Updates reach `onChange` only while the
 * session is current; an editor whose session was disposed while it was starting is
 * destroyed when its start completes.
 */
export function startMarkdownEditor({ root, text, onChange, onError }: MarkdownEditorOptions): MarkdownEditorSession {
  let current = true;
  let destroy: (() => void) | null = null;

  root.replaceChildren();
  void (async () => {
    try {
      const { Crepe } = await loadCrepe();
      if (!current) return;
      const crepe = new Crepe({ root, defaultValue: text });
      crepe.on((listener) => {
        listener.markdownUpdated((_ctx, markdown) => {
          if (current) onChange(markdown);
        });
      });
      const stop = () => void crepe.destroy().catch(() => undefined);
      try {
        await crepe.create();
      } catch (error) {
        stop();
        throw error;
      }
      if (current) destroy = stop;
      else stop();
    } catch (error) {
      if (current) onError?.(error);
    }
  })();

  return {
    dispose() {
      current = false;
      destroy?.();
      destroy = null;
    },
  };
}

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
  /**
   * The editor reports changes a moment after typing stops; text typed just before the
   * editor goes is handed here (default: `onChange`) so it is not lost.
   */
  onLastChange?(markdown: string): void;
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
export function startMarkdownEditor({ root, text, onChange, onLastChange, onError }: MarkdownEditorOptions): MarkdownEditorSession {
  let current = true;
  let destroy: (() => void) | null = null;
  let readMarkdown: (() => string) | null = null;
  let reported = text;

  root.replaceChildren();
  void (async () => {
    try {
      const { Crepe } = await loadCrepe();
      if (!current) return;
      const crepe = new Crepe({ root, defaultValue: text });
      crepe.on((listener) => {
        listener.markdownUpdated((_ctx, markdown) => {
          if (!current) return;
          reported = markdown;
          onChange(markdown);
        });
      });
      const stop = () => void crepe.destroy().catch(() => undefined);
      try {
        await crepe.create();
      } catch (error) {
        stop();
        throw error;
      }
      if (!current) {
        stop();
        return;
      }
      destroy = stop;
      // What the editor makes of the starting text is the baseline, not a change.
      reported = crepe.getMarkdown();
      readMarkdown = () => crepe.getMarkdown();
    } catch (error) {
      if (current) onError?.(error);
    }
  })();

  return {
    dispose() {
      if (current && readMarkdown) {
        let last: string | null = null;
        try {
          last = readMarkdown();
        } catch {
          // An editor that cannot serialise any more has nothing left to hand over.
        }
        if (last !== null && last !== reported) (onLastChange ?? onChange)(last);
      }
      current = false;
      destroy?.();
      destroy = null;
      readMarkdown = null;
    },
  };
}

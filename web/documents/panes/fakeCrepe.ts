// Test double of the Crepe editor: renders its text and lets a test "type" markdown.
type MarkdownListener = (ctx: unknown, markdown: string, previous: string) => void;

export const crepeInstances: FakeCrepe[] = [];

export class FakeCrepe {
  readonly root: HTMLElement;
  readonly defaultValue: string;
  created = false;
  destroyed = false;
  /** Set by a test to hold `create` until it resolves the gate. */
  static gate: Promise<void> | null = null;
  static failCreate: Error | null = null;
  private listener: MarkdownListener | null = null;
  private markdown: string;

  constructor({ root, defaultValue }: { root: HTMLElement; defaultValue: string }) {
    this.root = root;
    this.defaultValue = defaultValue;
    this.markdown = defaultValue;
    crepeInstances.push(this);
  }

  on(setup: (api: { markdownUpdated(listener: MarkdownListener): void }) => void): this {
    setup({ markdownUpdated: (listener) => (this.listener = listener) });
    return this;
  }

  async create(): Promise<void> {
    await FakeCrepe.gate;
    if (FakeCrepe.failCreate) throw FakeCrepe.failCreate;
    this.created = true;
    const view = document.createElement('div');
    view.className = 'fake-crepe';
    view.textContent = this.defaultValue;
    this.root.appendChild(view);
  }

  async destroy(): Promise<void> {
    this.destroyed = true;
    this.root.querySelector('.fake-crepe')?.remove();
  }

  getMarkdown(): string {
    return this.markdown;
  }

  /** A change the editor reports at once. */
  type(markdown: string): void {
    this.markdown = markdown;
    this.listener?.({}, markdown, '');
  }

  /** A change typed so recently that the editor has not reported it yet. */
  typeUnreported(markdown: string): void {
    this.markdown = markdown;
  }
}

export function resetCrepe(): void {
  crepeInstances.length = 0;
  FakeCrepe.gate = null;
  FakeCrepe.failCreate = null;
}

export const liveEditors = () => crepeInstances.filter((editor) => editor.created && !editor.destroyed);

/** Loads the style sheets the editor loader imports, so its first start is as quick as later ones. */
export async function warmUpEditorLoader(): Promise<void> {
  await Promise.all([import('@milkdown/crepe/theme/common/style.css'), import('./crepeTheme.css')]);
}

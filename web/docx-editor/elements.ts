// The custom elements <docx-editor> and <docx-toolbar>, defined when this module loads.
import { DocxEditor } from './editor';
import { editorExtensions } from './extensions';
import type { DocxEditorOptions, EditorEventName } from './types';

const ElementBase: typeof HTMLElement =
  typeof HTMLElement === 'function' ? HTMLElement : (class {} as unknown as typeof HTMLElement);

const FORWARDED_EVENTS: EditorEventName[] = ['load', 'change', 'selectionchange', 'imageselect', 'readonlychange', 'message'];

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The file name of an address: its last path segment, without the query, URL-decoded. */
export function fileNameFromUrl(url: string): string {
  const path = url.split(/[?#]/)[0] ?? '';
  const segment = path.split('/').pop() ?? '';
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

export class DocxEditorElement extends ElementBase {
  static get observedAttributes(): string[] {
    return ['src', 'zoom', 'readonly'];
  }

  editor: DocxEditor | null = null;
  private creation: Promise<DocxEditor> | null = null;

  connectedCallback(): void {
    void this.whenReady().catch((error: unknown) => console.error('docx-editor: the editor could not start', error));
  }

  disconnectedCallback(): void {
    queueMicrotask(() => this.dropIfDetached());
  }

  // A move within the page reconnects before this runs and keeps the editor.
  private dropIfDetached(): void {
    if (this.isConnected || !this.editor) return;
    this.editor.destroy();
    this.editor = null;
    this.creation = null;
  }

  attributeChangedCallback(name: string, _old: string | null, value: string | null): void {
    const editor = this.editor;
    if (!editor) return;
    if (name === 'src' && value) void this.loadSrc(editor, value);
    else if (name === 'zoom' && value) editor.setZoom(Number(value));
    else if (name === 'readonly') editor.setReadOnly(value !== null && value !== 'false');
  }

  /** The editor, created on first use. */
  whenReady(): Promise<DocxEditor> {
    if (this.editor) return Promise.resolve(this.editor);
    this.creation ??= this.create().catch((error: unknown) => {
      this.creation = null;
      throw error;
    });
    return this.creation;
  }

  private options(): DocxEditorOptions {
    const zoom = Number(this.getAttribute('zoom'));
    const readonly = this.getAttribute('readonly');
    return {
      locale: this.getAttribute('locale') ?? '',
      zoom: Number.isFinite(zoom) && zoom !== 0 ? zoom : 1,
      gridlines: this.getAttribute('gridlines') !== 'false',
      readOnly: readonly !== null && readonly !== 'false',
      pageLabels: this.getAttribute('page-labels') !== 'false',
      wasmUrl: this.getAttribute('wasm-url') ?? undefined,
    };
  }

  private async create(): Promise<DocxEditor> {
    const editor = await DocxEditor.create(this, this.options());
    for (const name of FORWARDED_EVENTS) {
      editor.addEventListener(name, (event) =>
        this.dispatchEvent(new CustomEvent(name, { detail: (event as CustomEvent).detail, bubbles: true })),
      );
    }
    this.editor = editor;
    // Removed while the engine was loading: no editor stays behind without an element.
    if (!this.isConnected) queueMicrotask(() => this.dropIfDetached());
    this.dispatchEvent(new CustomEvent('ready', { detail: { editor } }));
    const src = this.getAttribute('src');
    if (src) await this.loadSrc(editor, src);
    else if (this.hasAttribute('sample')) editor.openSample();
    else if (this.hasAttribute('blank')) {
      editor.openBlank({ pageSize: this.getAttribute('page-size') ?? undefined, focus: this.hasAttribute('autofocus') });
    }
    return editor;
  }

  private async loadSrc(editor: DocxEditor, url: string): Promise<void> {
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      const bytes = new Uint8Array(await response.arrayBuffer());
      await editor.open(bytes, { fileName: fileNameFromUrl(url) });
    } catch (error) {
      this.dispatchEvent(
        new CustomEvent('message', { detail: { message: `${url}: ${errorText(error)}`, error: true }, bubbles: true }),
      );
    }
  }
}

export class DocxToolbarElement extends ElementBase {
  private toolbar: { destroy(): void } | null = null;

  connectedCallback(): void {
    const id = this.getAttribute('for');
    const target =
      (id ? document.getElementById(id) : null) ??
      this.closest('docx-editor') ??
      this.parentElement?.querySelector('docx-editor') ??
      null;
    if (!(target instanceof DocxEditorElement)) {
      console.warn('docx-toolbar: no <docx-editor> found; set for="editor-id"');
      return;
    }
    void this.attach(target);
  }

  disconnectedCallback(): void {
    this.toolbar?.destroy();
    this.toolbar = null;
  }

  private async attach(target: DocxEditorElement): Promise<void> {
    await customElements.whenDefined('docx-editor');
    const editor = await target.whenReady();
    if (!this.isConnected || this.toolbar) return;
    const create = editorExtensions.createToolbar;
    if (!create) {
      console.warn('docx-toolbar: the toolbar is not available in this build');
      return;
    }
    const items = this.getAttribute('items');
    this.toolbar = create(editor, this, {
      items: items === null ? undefined : items.split(/[\s,]+/).filter(Boolean),
      locale: this.getAttribute('locale') ?? undefined,
    });
  }
}

export function defineEditorElements(): void {
  if (typeof customElements === 'undefined') return;
  if (!customElements.get('docx-editor')) customElements.define('docx-editor', DocxEditorElement);
  if (!customElements.get('docx-toolbar')) customElements.define('docx-toolbar', DocxToolbarElement);
}

defineEditorElements();

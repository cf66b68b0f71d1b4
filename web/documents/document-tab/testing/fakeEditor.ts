// A stand-in for the document editor: a document of plain paragraphs, an undo count and
// recorded calls, sending `load` and `change` as the real editor does.
import { vi } from 'vitest';
import type { DocxEditor } from '../../../docx-editor';
import type { EditorMarker, PanelEditor, SectionInfo, StructureBlock } from '../editorSurface';

export const DOCX_BYTES = new Uint8Array([80, 75, 3, 4]);
export const PDF_BYTES = new Uint8Array([37, 80, 68, 70]);

export class FakeEditor extends EventTarget {
  document: { fileName: string; paragraphs: string[] } | null = null;
  undoSteps = 0;
  markerList: EditorMarker[] = [];
  sectionList: SectionInfo[] = [];
  variableList: string[] = [];
  /** Occurrences the next `replaceVariables` or `findReplace` reports. */
  replaced = 0;
  openFailure: Error | null = null;

  readonly download = vi.fn();
  readonly downloadPdf = vi.fn(async () => {});
  readonly exportPdf = vi.fn(async () => PDF_BYTES);
  readonly save = vi.fn(() => DOCX_BYTES);
  readonly select = vi.fn();
  readonly destroy = vi.fn(() => {
    this.document = null;
  });
  readonly markActivity = vi.fn(() => ({ id: 'a1', update: vi.fn(() => true), done: vi.fn(), reveal: vi.fn(() => true) }));
  readonly fillMarker = vi.fn((_marker: EditorMarker | string, _value: unknown) => {
    this.changed();
    return { paragraph: 0, offset: 0, end: { paragraph: 0, offset: 0 } };
  });
  readonly defineSection = vi.fn((key: string, range: { from: number; to: number }) => {
    this.changed();
    return { key, first: range.from, last: range.to };
  });
  readonly sectionContent = vi.fn((key: string) => {
    const found = this.sectionList.find((item) => item.key === key);
    return found ? { ...found, blocks: [], text: `texto de ${key}` } : null;
  });

  get hasDocument(): boolean {
    return this.document !== null;
  }

  get canUndo(): boolean {
    return this.undoSteps > 0;
  }

  private load(fileName: string, paragraphs: string[]): void {
    this.document = { fileName, paragraphs };
    this.undoSteps = 0;
    this.dispatchEvent(new CustomEvent('load', { detail: { fileName } }));
  }

  changed(): void {
    this.undoSteps++;
    this.dispatchEvent(new CustomEvent('change', { detail: {} }));
  }

  private require(): { fileName: string; paragraphs: string[] } {
    if (!this.document) throw new Error('docx-editor: no document is open');
    return this.document;
  }

  async open(bytes: Uint8Array | ArrayBuffer | Blob, options: { fileName?: string } = {}): Promise<void> {
    await Promise.resolve();
    if (this.openFailure) throw this.openFailure;
    const size = bytes instanceof Uint8Array ? bytes.length : 0;
    this.load(options.fileName || 'documento.docx', [`abierto ${size}`]);
  }

  openBlank(options: { fileName?: string; pageSize?: string } = {}): void {
    this.load(options.fileName || 'documento.docx', ['']);
    this.lastPageSize = options.pageSize;
  }

  lastPageSize: string | undefined;

  openSample(): void {
    this.load('contrato_ejemplo.docx', ['CONTRATO', 'Entre [Nombre] y {{EMPRESA}}']);
  }

  text(): string {
    return this.require().paragraphs.join('\n\n');
  }

  stats() {
    if (!this.document) return null;
    const words = this.text().split(/\s+/).filter(Boolean).length;
    return { word_count: words, paragraph_count: this.document.paragraphs.length, page_count: 0 } as ReturnType<DocxEditor['stats']>;
  }

  variables(): string[] {
    this.require();
    return this.variableList;
  }

  markers(options: { kind?: string } = {}): EditorMarker[] {
    if (!this.document) return [];
    return this.markerList.filter((marker) => !options.kind || marker.kind === options.kind);
  }

  structure(): StructureBlock[] {
    if (!this.document) return [];
    return this.document.paragraphs.map((text, paragraph) => ({ kind: 'paragraph', paragraph, text, headingLevel: null }));
  }

  sections(): SectionInfo[] {
    return this.document ? this.sectionList : [];
  }

  replaceSection(_key: string, paragraphs: unknown) {
    this.changed();
    return { first: 3, count: Array.isArray(paragraphs) ? paragraphs.length : 1 };
  }

  replaceVariables() {
    this.require();
    // The real editor reports a change whatever the count.
    this.changed();
    return { occurrences_replaced: this.replaced, affected_files: [], message: '' };
  }

  findReplace(search: string, replacement: string, options: { matchCase?: boolean; regex?: boolean } = {}) {
    this.lastFind = { search, replacement, options };
    if (this.replaced > 0) this.changed();
    return { occurrences_replaced: this.replaced, affected_files: [], message: '' };
  }

  lastFind: unknown = null;

  insertParagraphs(paragraphs: unknown, options: { at?: unknown } = {}) {
    const list = (Array.isArray(paragraphs) ? paragraphs : [paragraphs]) as { text?: string }[];
    this.lastAt = options.at;
    this.require().paragraphs.push(...list.map((item) => item.text ?? ''));
    this.changed();
    return { first: this.require().paragraphs.length - list.length, count: list.length };
  }

  lastAt: unknown;

  replaceParagraphs(_range: { from: number; to: number }, paragraphs: unknown) {
    this.changed();
    return { first: _range.from, count: Array.isArray(paragraphs) ? paragraphs.length : 1 };
  }

  insertTable(_table: unknown, options: { at?: unknown } = {}) {
    this.lastAt = options.at;
    this.changed();
    return { first: 5 };
  }

  async insertImage(_picture: unknown, options: { at?: unknown } = {}) {
    this.lastAt = options.at;
    this.changed();
    return { paragraph: 1, index: 0 };
  }

  undo(): void {
    if (this.undoSteps === 0) return;
    this.undoSteps--;
    this.dispatchEvent(new CustomEvent('change', { detail: {} }));
  }
}

export const asDocxEditor = (editor: FakeEditor) => editor as unknown as DocxEditor;
export const asPanelEditor = (editor: FakeEditor) => editor as unknown as PanelEditor;

/** `count` pending markers in paragraph 0; every other one has no hint. */
export function makeMarkers(count: number): EditorMarker[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `0:${4 + i * 10}`,
    kind: 'pending' as const,
    syntax: 'bracket',
    raw: '[Nombre]',
    key: null,
    hint: i % 2 === 0 ? `Nombre ${i}` : null,
    paragraph: 0,
    offset: 4 + i * 10,
    length: 8,
    place: 'body' as const,
    section: null,
  }));
}

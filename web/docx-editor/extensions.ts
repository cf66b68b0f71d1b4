// Where the optional pieces of the editor plug in: the activity layer, PDF export, template
// markers and logical sections, and the toolbar. A module that provides one calls
// `extendEditor` when it loads (index.ts imports it); until then the editor answers with
// a plain "not available" error (or, for the activity layer, draws no highlights).
import type { DisplayPage, MergedDisplayList } from './display-list';
import type { DocxSession } from './docx-session';
import type { DocumentElement, ParagraphRegistry } from './model';
import type { PageCard } from './page-card';
import type {
  ActivityInfo,
  ActivityOptions,
  ActivityTargetInput,
  CaretPosition,
  EditorLabels,
  EditorMarker,
  InsertedRange,
  MarkerOptions,
  ParagraphInput,
  ReplaceResult,
  SectionContent,
  SectionInfo,
  StructureBlock,
  VariableValues,
} from './types';
import type { DocxEditor } from './editor';

/** How the body paragraph texts changed in one edit (for moving activity targets). */
export interface ParagraphTextChange {
  head: number;
  tail: number;
  oldLength: number;
  delta: number;
}

export interface SelectionRect {
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ActivityHost {
  root: HTMLElement;
  labels: EditorLabels;
  cards(): ReadonlyMap<number, PageCard>;
  zoom(): number;
  sections(): SectionInfo[];
  sectionAt(paragraph: number): SectionInfo | null;
  paragraphLength(paragraph: number): number;
  rects(startParagraph: number, startOffset: number, endParagraph: number, endOffset: number): SelectionRect[];
  sendActivity(activities: ActivityInfo[]): void;
}

export interface ActivityLayer {
  add(kind: 'work' | 'flash', target: ActivityTargetInput, options?: ActivityOptions): string;
  remove(id: string): boolean;
  list(): ActivityInfo[];
  paint(): void;
  reveal(id?: string): boolean;
  has(id: string): boolean;
  size(): number;
  update(id: string, target: ActivityTargetInput, options?: { label?: string }): boolean;
  remap(change: ParagraphTextChange): void;
  clear(): void;
  destroy(): void;
}

/** What the template and section operations may use of the editor. */
export interface EditorCore {
  readonly labels: EditorLabels;
  requireSession(): DocxSession;
  hasDocument(): boolean;
  elements(): readonly DocumentElement[];
  registry(): ParagraphRegistry;
  structure(): StructureBlock[];
  /** The current selection as the engine's undo steps store it, or null. */
  selectionJson(): string | null;
  /** Renders and sends `change`. */
  changed(): void;
  setCaret(position: CaretPosition): void;
  /** A short highlight of a paragraph range or of a span within one paragraph. */
  flash(target: ActivityTargetInput): void;
  /** Engine texts as "docx-editor: " errors; error objects unchanged. */
  wrapEngineError(error: unknown): unknown;
}

export interface TemplateOperations {
  markers(core: EditorCore, options?: MarkerOptions): EditorMarker[];
  variables(core: EditorCore): string[];
  replaceVariables(core: EditorCore, values: VariableValues): ReplaceResult;
  fillMarker(core: EditorCore, marker: EditorMarker | string, value: unknown): { paragraph: number; offset: number; end: CaretPosition };
  sections(core: EditorCore): SectionInfo[];
  sectionContent(core: EditorCore, key: string): SectionContent | null;
  defineSection(core: EditorCore, key: string, range: { from: number; to: number }, options?: { title?: string; locked?: boolean }): unknown;
  replaceSection(core: EditorCore, key: string, paragraphs: ParagraphInput | ParagraphInput[], options?: { keepHeading?: boolean }): InsertedRange;
  unwrapSection(core: EditorCore, key: string): void;
}

export interface PdfExporter {
  exportPdf(list: MergedDisplayList | { pages: DisplayPage[] }, options: { title?: string; watermark?: boolean }): Promise<Uint8Array>;
}

export interface ToolbarOptions {
  items?: string[];
  locale?: string;
  labels?: Record<string, unknown>;
}

export interface EditorExtensions {
  createActivityLayer?: (host: ActivityHost) => ActivityLayer;
  loadPdfExporter?: () => Promise<PdfExporter>;
  templates?: TemplateOperations;
  createToolbar?: (editor: DocxEditor, container: HTMLElement, options?: ToolbarOptions) => { destroy(): void };
}

export const editorExtensions: EditorExtensions = {};

export function extendEditor(parts: EditorExtensions): void {
  Object.assign(editorExtensions, parts);
}

export function notAvailable(what: string): Error {
  return new Error(`docx-editor: ${what} is not available in this build`);
}

/** The stand-in layer while none is plugged in: it keeps no activities and draws nothing. */
export function inertActivityLayer(): ActivityLayer {
  return {
    add: () => {
      throw notAvailable('the activity layer');
    },
    remove: () => false,
    list: () => [],
    paint: () => {},
    reveal: () => false,
    has: () => false,
    size: () => 0,
    update: () => false,
    remap: () => {},
    clear: () => {},
    destroy: () => {},
  };
}

// The shapes the editor hands to its host: options, labels, query results and event details.
import type { WasmSource } from './engine-loader';

/** A text position: paragraph index and offset in code points. */
export interface CaretPosition {
  paragraph: number;
  offset: number;
}

export interface EditorSelection {
  anchor: CaretPosition;
  focus: CaretPosition;
  /** The earlier of the two ends. */
  start: CaretPosition;
  /** The later of the two ends. */
  end: CaretPosition;
  collapsed: boolean;
}

export interface SelectionFormat {
  bold: boolean;
  italic: boolean;
  underline: boolean;
  /** "#" and six upper-case hexadecimal digits, or null. */
  color: string | null;
  align: string;
}

export type StructureBlock =
  | { kind: 'paragraph'; paragraph: number; text: string; headingLevel: number | null }
  | { kind: 'table'; index: number | null; first: number; last: number; rows: number; cols: number };

export interface ImagePosition {
  relativeTo: string;
  offset: number;
  align: string | null;
}

export interface ImageDistance {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export interface ImageShape {
  geometry: string;
  fill: string | null;
  stroke: string | null;
  strokeWidth: number;
}

export interface ImageBounds {
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface EditorImage {
  paragraph: number;
  index: number;
  kind: string;
  width: number;
  height: number;
  wrap: string;
  wrapSide: string | null;
  anchored: boolean;
  horizontal: ImagePosition | null;
  vertical: ImagePosition | null;
  distance: ImageDistance;
  alt: string;
  text: string;
  shape: ImageShape | null;
  textOffset: number;
  bounds: ImageBounds | null;
}

/** A picture's address. */
export interface PictureRef {
  paragraph: number;
  index: number;
}

export interface DocumentStats {
  paragraph_count: number;
  table_count: number;
  word_count: number;
  char_count: number;
  files_in_zip: string[];
  original_size_bytes: number;
  background_color: string;
  has_background_image: boolean;
  page_setup: Record<string, unknown>;
  header_footer: Record<string, unknown>;
  bg_image_data_url: string | null;
}

export interface EditorStats extends DocumentStats {
  page_count: number;
}

export interface FontUse {
  name: string;
  /** True when the page paints the family in a stand-in face. */
  substitute: boolean;
}

export interface TableDirectoryEntry {
  index: number;
  rows: number;
  cols: number;
  header: string[];
  first: number;
  last: number;
}

export interface ReplaceResult {
  occurrences_replaced: number;
  affected_files: string[];
  message: string;
}

export interface SectionInfo {
  key: string;
  title: string | null;
  first: number | null;
  last: number | null;
  depth: number;
  parent: string | null;
  locked: boolean;
}

export interface SectionContent extends SectionInfo {
  blocks: StructureBlock[];
  text: string;
}

export interface EditorMarker {
  id: string;
  kind: 'field' | 'pending';
  syntax: string;
  raw: string;
  key: string | null;
  hint: string | null;
  paragraph: number;
  offset: number;
  length: number;
  place: 'body' | 'table' | 'textbox' | 'headerFooter';
  section: string | null;
}

export interface ActivityInfo {
  id: string;
  kind: 'work' | 'flash';
  label: string;
  from: number | null;
  to: number | null;
  section: string | null;
  page: number | null;
}

/** What `markActivity` accepts: a section key or a paragraph range. */
export type ActivityTargetInput =
  | string
  | { section: string }
  | { from: number; to?: number }
  | { first: number; count: number }
  | { paragraph: number; offset?: number; length?: number };

export interface ActivityOptions {
  label?: string;
  color?: string;
  ttl?: number;
}

export interface ActivityHandle {
  id: string;
  update(target: ActivityTargetInput, options?: { label?: string }): boolean;
  done(): void;
  reveal(): boolean;
}

export interface EditorLabels {
  editor: string;
  page: (number: number, count: number) => string;
  nothingToUndo: string;
  nothingToRedo: string;
  clickToFormat: string;
  untitled: string;
  header: string;
  footer: string;
  agent: string;
  goToActivity: string;
}

export interface DocxEditorOptions {
  zoom?: number;
  gridlines?: boolean;
  pageLabels?: boolean;
  locale?: string;
  readOnly?: boolean;
  /** Milliseconds a change highlight stays; 0 turns them off. */
  flash?: number;
  labels?: Partial<EditorLabels>;
  /** Where `DocxEditor.create` loads the engine from. */
  wasmUrl?: WasmSource;
}

export interface ResolvedEditorOptions {
  zoom: number;
  gridlines: boolean;
  pageLabels: boolean;
  locale: string;
  readOnly: boolean;
  flash: number;
  labels: Partial<EditorLabels>;
  wasmUrl?: WasmSource;
}

export interface EditorEventDetails {
  load: { fileName: string };
  change: Record<string, never>;
  selectionchange: { selection: EditorSelection | null; format: SelectionFormat | null };
  imageselect: { image: EditorImage | null };
  readonlychange: { readOnly: boolean };
  message: { message: string; error: boolean };
  activity: { activities: ActivityInfo[] };
  /** A long document's last pages were laid out after its first ones: the page count is final. */
  pages: { pageCount: number };
}

export type EditorEventName = keyof EditorEventDetails;

// ---- Inputs of the editing methods ----

export interface ParagraphSpec {
  text?: string;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  fontSize?: number;
  align?: string;
  style?: string;
}

export type ParagraphInput = string | ParagraphSpec;

export type InsertPosition = 'cursor' | 'start' | 'end' | { paragraph: number; offset?: number };

export interface AtOption {
  at?: InsertPosition;
}

export interface InsertedRange {
  first: number;
  count: number;
}

export interface TableCellSpec {
  text?: string;
  image?: Uint8Array | ArrayBuffer | string | Blob;
  width?: number;
  height?: number;
  alt?: string;
}

export type TableCellInput = TableCellSpec | string | number | boolean | null | undefined;

export interface TableInput {
  rows: Array<TableCellInput[] | TableCellInput>;
  header?: boolean;
  widths?: number[];
  align?: string[];
}

export type ImageWrap = 'inline' | 'square' | 'tight' | 'through' | 'topAndBottom' | 'behind' | 'inFront';

export interface ImagePlacement {
  relativeTo: string;
  offset?: number;
  align?: string | null;
}

export interface ImageOptions {
  width?: number;
  height?: number;
  keepRatio?: boolean;
  wrap?: ImageWrap;
  wrapSide?: string;
  horizontal?: ImagePlacement;
  vertical?: ImagePlacement;
  distance?: number | Partial<ImageDistance>;
  alt?: string;
}

export interface InsertImageOptions extends ImageOptions, AtOption {
  align?: 'left' | 'center' | 'right';
}

export type PictureSource = Uint8Array | ArrayBuffer | Blob | string;

export interface ResizeOptions {
  width?: number;
  height?: number;
  keepRatio?: boolean;
  scale?: number;
}

export interface MoveOptions {
  x?: number;
  y?: number;
  dx?: number;
  dy?: number;
}

export interface FindReplaceOptions {
  matchCase?: boolean;
  regex?: boolean;
}

export interface PdfOptions {
  watermark?: boolean;
}

export interface MarkerOptions {
  kind?: 'field' | 'pending';
  section?: string;
}

export type VariableValues = Record<string, unknown> | Array<{ key: string; value: unknown }>;

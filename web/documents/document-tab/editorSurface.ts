// The part of the document editor's programming interface that the document tab, the outline
// and the assistant's tools rely on, with the result shapes they read.

export interface StructureParagraph {
  kind: 'paragraph';
  paragraph: number;
  text: string;
  headingLevel: number | null;
}

export interface StructureTable {
  kind: 'table';
  index: number | null;
  first: number;
  last: number;
  rows: number;
  cols: number;
}

export type StructureBlock = StructureParagraph | StructureTable;

export interface SectionInfo {
  key: string;
  title: string;
  first: number | null;
  last: number | null;
  depth: number;
  parent?: string | null;
  locked?: boolean;
}

export interface SectionContent extends SectionInfo {
  blocks?: StructureBlock[];
  text: string;
}

export type MarkerKind = 'field' | 'pending';
export type MarkerPlace = 'body' | 'table' | 'textbox' | 'headerFooter';

export interface EditorMarker {
  id: string;
  kind: MarkerKind;
  syntax?: string;
  raw: string;
  key: string | null;
  hint: string | null;
  paragraph: number;
  offset: number;
  length: number;
  place: MarkerPlace;
  section: string | null;
}

export interface MarkerFilter {
  kind?: MarkerKind;
  section?: string;
}

/** Where new content goes: "cursor", "start", "end", another word the editor decides on, or a point. */
export type EditorPosition = string | { paragraph: number; offset?: number };

export interface ParagraphRange {
  from: number;
  to: number;
}

export interface CaretPoint {
  paragraph: number;
  offset: number;
}

export interface ParagraphInput {
  text: string;
  style?: string;
  align?: string;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  fontSize?: number;
}

export interface TableCellInput {
  text: string;
  image?: Uint8Array | string;
  width?: unknown;
  height?: unknown;
  alt?: unknown;
}

export interface TableInput {
  rows: (string | TableCellInput)[][];
  header?: unknown;
  widths?: unknown;
  align?: unknown;
}

export interface ImageOptions {
  at?: EditorPosition;
  width?: unknown;
  height?: unknown;
  align?: unknown;
  alt?: unknown;
  [option: string]: unknown;
}

export interface ReplaceResult {
  occurrences_replaced: number;
  affected_files?: unknown;
  message?: string;
}

export interface EditorStats {
  word_count?: number;
  paragraph_count?: number;
  page_count?: number;
  [key: string]: unknown;
}

export interface ActivityHandle {
  id?: string;
  update(target: ParagraphRange | string, options?: { label?: string }): void;
  done(): void;
}

export interface ActivityOptions {
  label?: string;
  color?: string;
  ttl?: number;
}

/** The editor methods the document tab calls (a `DocxEditor` satisfies it). */
export interface PanelEditor extends EventTarget {
  readonly hasDocument: boolean;
  readonly canUndo: boolean;
  open(bytes: Uint8Array | ArrayBuffer | Blob, options?: { fileName?: string }): Promise<unknown>;
  openBlank(options?: { fileName?: string; pageSize?: string; focus?: boolean }): unknown;
  openSample(): unknown;
  save(): Uint8Array;
  download(fileName?: string): void;
  exportPdf(options?: { watermark?: boolean }): Promise<Uint8Array>;
  downloadPdf(fileName?: string, options?: { watermark?: boolean }): Promise<unknown>;
  stats(): EditorStats | null;
  variables(): string[];
  text(): string;
  markers(filter?: MarkerFilter): EditorMarker[];
  select(anchor: CaretPoint, focus?: CaretPoint): void;
  structure(): StructureBlock[];
  sections(): SectionInfo[];
  sectionContent(key: string): SectionContent | null;
  defineSection(key: string, range: ParagraphRange, options?: { title?: string; locked?: boolean }): unknown;
  replaceSection(key: string, paragraphs: ParagraphInput[], options?: { keepHeading?: boolean }): { first: number; count: number };
  replaceVariables(values: Record<string, string>): ReplaceResult;
  findReplace(search: string, replacement: string, options?: { matchCase?: boolean; regex?: boolean }): ReplaceResult;
  fillMarker(marker: EditorMarker | string, value: string): unknown;
  insertParagraphs(paragraphs: ParagraphInput[], options?: { at?: EditorPosition }): { first: number; count: number };
  replaceParagraphs(range: ParagraphRange, paragraphs: ParagraphInput[]): { first: number; count: number };
  insertTable(table: TableInput, options?: { at?: EditorPosition }): unknown;
  insertImage(image: Uint8Array, options?: ImageOptions): Promise<unknown>;
  markActivity(target: ParagraphRange | string, options?: ActivityOptions): ActivityHandle;
  undo(): void;
  destroy(): void;
}

/** The read operations the outline needs; the editor and the document tab's interface both have them. */
export interface OutlineSource {
  markers(filter?: MarkerFilter): EditorMarker[];
  structure(): StructureBlock[];
  sections(): SectionInfo[];
}

// The document tab's programming interface, published through `editorRef`.
import type {
  EditorMarker,
  EditorPosition,
  ImageOptions,
  MarkerFilter,
  ParagraphInput,
  ParagraphRange,
  SectionInfo,
  StructureBlock,
  TableInput,
} from './editorSurface';

export interface DocumentTabApi {
  replaceVariables(values: Record<string, string>): number;
  replaceText(search: string, replacement: string): number;
  insertParagraphs(paragraphs: ParagraphInput[], at: EditorPosition): { first: number; count: number };
  sections(): SectionInfo[];
  sectionContent(key: string): { text: string } | null;
  defineSection(key: string, range: ParagraphRange, title?: string): unknown;
  replaceSection(key: string, paragraphs: ParagraphInput[], keepHeading: boolean): number;
  markers(filter?: MarkerFilter): EditorMarker[];
  fillMarker(marker: EditorMarker | string, text: string): void;
  showActivity(target: ParagraphRange | string, label: string): void;
  endActivity(): void;
  structure(): StructureBlock[];
  replaceParagraphs(range: ParagraphRange, paragraphs: ParagraphInput[]): number;
  insertTable(table: TableInput, at: EditorPosition): boolean;
  insertImage(bytes: Uint8Array, options: ImageOptions): Promise<boolean>;
  undo(steps: number): void;
  openDocument(path: string): Promise<void>;
  newFromTemplate(name: string): Promise<void>;
  newBlank(): Promise<void>;
  save(): Promise<void>;
  openForAutomation(path: string): Promise<boolean>;
  newBlankAt(path: string): Promise<boolean>;
  saveForAutomation(): Promise<void>;
  writePdf(path: string): Promise<void>;
}

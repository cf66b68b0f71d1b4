// The part of the document editor that the document tab, the outline and the assistant's tools
// rely on, with the result shapes they read.
import type {
  CaretPosition,
  DocxEditor,
  EditorMarker,
  InsertImageOptions,
  InsertPosition,
  MarkerOptions,
  ParagraphSpec,
  SectionInfo,
  StructureBlock,
} from '../../docx-editor';

export type {
  ActivityHandle,
  CaretPosition,
  EditorMarker,
  EditorStats,
  InsertImageOptions,
  MarkerOptions,
  ParagraphSpec,
  ReplaceResult,
  SectionContent,
  SectionInfo,
  StructureBlock,
  TableCellSpec,
  TableInput,
} from '../../docx-editor';

export type MarkerKind = EditorMarker['kind'];
export type MarkerPlace = EditorMarker['place'];
export type MarkerFilter = MarkerOptions;
export type CaretPoint = CaretPosition;
export type ParagraphInput = ParagraphSpec;
export type ImageOptions = InsertImageOptions;

/** Where new content goes: one of the editor's positions, or another word the editor decides on. */
export type EditorPosition = InsertPosition | (string & {});

export interface ParagraphRange {
  from: number;
  to: number;
}

/** The editor methods the document tab calls. */
export type PanelEditor = Pick<
  DocxEditor,
  | 'hasDocument'
  | 'canUndo'
  | 'open'
  | 'openBlank'
  | 'openSample'
  | 'save'
  | 'download'
  | 'exportPdf'
  | 'downloadPdf'
  | 'stats'
  | 'variables'
  | 'text'
  | 'markers'
  | 'select'
  | 'structure'
  | 'sections'
  | 'sectionContent'
  | 'defineSection'
  | 'replaceSection'
  | 'replaceVariables'
  | 'findReplace'
  | 'fillMarker'
  | 'insertParagraphs'
  | 'replaceParagraphs'
  | 'insertTable'
  | 'insertImage'
  | 'markActivity'
  | 'undo'
  | 'destroy'
  | 'addEventListener'
  | 'removeEventListener'
>;

/** The read operations the outline needs; the editor and the document tab's interface both have them. */
export interface OutlineSource {
  markers(filter?: MarkerOptions): EditorMarker[];
  structure(): StructureBlock[];
  sections(): SectionInfo[];
}

// The editor package's public entry: the DocxEditor class, its result and option types,
// the labels, the custom elements, the engine loader and the extension points of the
// optional pieces, which editor-extras plugs in.
import './editor-extras';
export { DocxEditor, DOCX_MIME, MIN_ZOOM, MAX_ZOOM } from './editor';
export { DocxEditorElement, DocxToolbarElement, defineEditorElements } from './elements';
export { EDITOR_LABELS, resolveLabels } from './labels';
export { initEngine, isEngineReady } from './engine-loader';
export { DocxSession } from './docx-session';
export { TEXT_BOX_PARAGRAPH_BASE, HEADER_FOOTER_PARAGRAPH_BASE, FOOTNOTE_PARAGRAPH_BASE, ENDNOTE_PARAGRAPH_BASE } from './model';
export { extendEditor } from './extensions';
export {
  createToolbar,
  DEFAULT_TOOLBAR_ITEMS,
  TOOLBAR_ICONS,
  TOOLBAR_LABELS,
  WRAP_MODES,
  ZOOM_STEPS,
} from './toolbar';
export { ACTIVITY_LABEL_MIN_MARGIN } from './activity-layer';
export type {
  ActivityHost,
  ActivityLayer,
  EditorCore,
  EditorExtensions,
  ParagraphTextChange,
  PdfExporter,
  SelectionRect,
  TemplateOperations,
  ToolbarOptions,
} from './extensions';
export type * from './types';

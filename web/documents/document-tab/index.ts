export { DocxEditorPanel } from './DocxEditorPanel';
export type { DocumentTabApi } from './documentTabApi';
export { documentTabSlots, type AttachChoice, type EmailDialogProps, type DocumentTabSlots } from './panelSlots';
export { docFileName } from './docNames';

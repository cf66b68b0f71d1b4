// Creates the tab's editor; kept apart so tests can stand in for the engine.
import { DocxEditor } from '../../docx-editor';

export const EDITOR_OPTIONS = { locale: 'es', zoom: 1, pageLabels: true, gridlines: true } as const;

export function createPanelEditor(host: HTMLElement): Promise<DocxEditor> {
  return DocxEditor.create(host, EDITOR_OPTIONS);
}

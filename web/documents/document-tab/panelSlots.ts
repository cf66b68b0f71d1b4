// Places where pieces built elsewhere plug into the document tab: the editor's toolbar, the
// e-mail dialog and the Drive push. An empty one leaves the tab working without it; the
// editor's own toolbar is there from the start.
import type { ComponentType } from 'react';
import { createToolbar, type DocxEditor } from '../../docx-editor';
import type { DriveLink } from '../../app/services/googleApi';

export type AttachChoice = 'pdf' | 'docx' | 'both';

export interface EmailDialogProps {
  /** Saves the document as needed and gives the project paths to attach. */
  prepareDocument(attach: AttachChoice): Promise<string[]>;
}

export interface MountedToolbar {
  destroy(): void;
}

export interface DocumentTabSlots {
  mountToolbar: ((editor: DocxEditor, container: HTMLElement) => MountedToolbar | null) | null;
  EmailDialog: ComponentType<EmailDialogProps> | null;
  /** Pushes the saved document to its Drive file; null when the push was given up. */
  pushToDrive: ((link: DriveLink) => Promise<unknown | null>) | null;
}

export const documentTabSlots: DocumentTabSlots = {
  mountToolbar: (editor, container) => createToolbar(editor, container, { locale: 'es' }),
  EmailDialog: null,
  pushToDrive: null,
};

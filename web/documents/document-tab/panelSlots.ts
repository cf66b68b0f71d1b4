// Places where pieces built elsewhere plug into the document tab: the editor's toolbar, the
// e-mail dialog and the Drive push. Each stays empty until its owner fills it; the tab then
// works without it.
import type { ComponentType } from 'react';
import type { DocxEditor } from '../../docx-editor';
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

export const documentTabSlots: DocumentTabSlots = { mountToolbar: null, EmailDialog: null, pushToDrive: null };

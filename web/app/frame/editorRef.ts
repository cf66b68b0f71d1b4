import type { MutableRefObject } from 'react';
import type { DocumentTabApi } from '../../documents/document-tab/documentTabApi';

/** The open document tab's programming interface, filled in by the document tab while it is mounted. */
export type EditorRef = MutableRefObject<DocumentTabApi | null>;

import type { MutableRefObject } from 'react';

/** The open document tab's programming interface, filled in by the document tab when one is open. */
export type EditorRef = MutableRefObject<unknown>;

import type { DocumentTabApi } from '../../documents/document-tab/documentTabApi';

export interface ToolRequest {
  id: string;
  name: string;
  input: Record<string, unknown>;
}

export interface ToolOutcome {
  ok: boolean;
  summary: string;
  output: string;
  /** Undo steps the tool added to the document; the chat's undo of a reply takes back this many. */
  docSteps: number;
  /** Takes back a change made outside the document. */
  undoContext?: () => void | Promise<void>;
}

export type ToolInput = Record<string, unknown>;
export type ToolEditor = DocumentTabApi;

// What the chat needs from the local tool executor. The panel is handed one; tests give a fake.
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
  docSteps: number;
  undoContext?: () => void | Promise<void>;
}

export interface ChatToolkit {
  executeTool(request: ToolRequest, editor: DocumentTabApi | undefined): Promise<ToolOutcome>;
  pendingCountsBySection(editor: DocumentTabApi | undefined): unknown;
}

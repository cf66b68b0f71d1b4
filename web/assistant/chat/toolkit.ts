// What the chat needs from the local tool executor: the real one by default, a fake in tests.
import type { DocumentTabApi } from '../../documents/document-tab/documentTabApi';
import { executeTool, pendingCountsBySection, type ToolOutcome, type ToolRequest } from '../tools';

export type { ToolOutcome, ToolRequest };

export interface ChatToolkit {
  executeTool(request: ToolRequest, editor: DocumentTabApi | undefined): Promise<ToolOutcome>;
  pendingCountsBySection(editor: DocumentTabApi | undefined): unknown;
}

export const localToolkit: ChatToolkit = { executeTool, pendingCountsBySection };

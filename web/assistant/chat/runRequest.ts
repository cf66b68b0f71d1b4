// The body of a run start: the conversation so far, the document and the pinned context.
import type { DocumentTabApi } from '../../documents/document-tab/documentTabApi';
import type { AutomationStepRef, ChatMessage, LlmProvider, RunRequest } from '../../app/services/records';
import type { AppState } from '../../app/store/appState';
import type { ChatToolkit } from './toolkit';

export interface RunRequestInput {
  state: AppState;
  provider: LlmProvider;
  text: string;
  level?: number;
  automation?: AutomationStepRef;
  toolkit: ChatToolkit;
  editor: DocumentTabApi | undefined;
}

/** Earlier turns worth sending: no welcome text, no failed reply, nothing blank. */
export function earlierTurns(messages: ChatMessage[]): RunRequest['messages'] {
  return messages
    .filter((message) => message.id !== 'welcome' && message.status !== 'error' && message.content.trim() !== '')
    .map((message) => ({ role: message.role, content: message.content }));
}

// A document view that cannot be read is sent empty rather than keeping the instruction back.
async function documentOutline(toolkit: ChatToolkit, editor: DocumentTabApi | undefined): Promise<string> {
  try {
    const outcome = await toolkit.executeTool({ id: 'outline', name: 'read_document', input: { mode: 'outline' } }, editor);
    return outcome.output;
  } catch {
    return '';
  }
}

async function pendingCounts(toolkit: ChatToolkit, editor: DocumentTabApi | undefined): Promise<unknown> {
  try {
    return await toolkit.pendingCountsBySection(editor);
  } catch {
    return [];
  }
}

export async function buildRunRequest({ state, provider, text, level, automation, toolkit, editor }: RunRequestInput): Promise<RunRequest> {
  const { document, currentDoc } = state;
  const request: RunRequest = {
    provider: provider.id,
    messages: [...earlierTurns(state.messages), { role: 'user', content: text }],
    document: {
      name: currentDoc.name ?? document.fileName,
      text: document.extractedText,
      variables: document.variables,
      outline: await documentOutline(toolkit, editor),
      pending: await pendingCounts(toolkit, editor),
    },
    contextFiles: state.contextFiles.filter((file) => file.includeInContext).map(({ name, content }) => ({ name, content })),
    images: state.projectFiles.imagenes.map((file) => file.name),
    conversationId: state.conversationId,
  };
  if (provider.model) request.model = provider.model;
  if (level !== undefined) request.level = level;
  if (automation) request.automation = automation;
  return request;
}

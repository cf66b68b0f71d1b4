// When a reply's changes can no longer be taken back from the chat, and why.
import type { ChatReply } from './chatRecords';

export const UNDO_WHILE_STREAMING = 'Aplicando cambios…';
export const UNDO_ACTIONS_LOST = 'Ya no se puede deshacer desde el chat.';
export const UNDO_DOCUMENT_CHANGED = 'El documento cambió después; usa ⌘Z en el editor.';

export function undoBlockedReason(reply: ChatReply, holdsUndoActions: boolean, documentRevision: number): string | undefined {
  const changes = reply.changes ?? [];
  if (reply.status === 'streaming') return UNDO_WHILE_STREAMING;
  if (!holdsUndoActions && changes.some((change) => change.tool.name === 'save_to_context' && change.ok)) return UNDO_ACTIONS_LOST;
  if (changes.some((change) => change.docSteps > 0) && reply.documentRevision !== documentRevision) return UNDO_DOCUMENT_CHANGED;
  return undefined;
}

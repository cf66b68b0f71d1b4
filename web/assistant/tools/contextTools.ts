// The tools that work beside the document: a context note and the e-mail dialog.
import { findNoteByName, normaliseNoteName } from '../../app/store/contextNoteRecords';
import { useAppStore } from '../../app/store/appStore';
import type { EmailDraft } from '../../app/store/appState';
import { textOf, textsOf } from './inputs';
import { MISSING_CONTEXT_NAME, OPEN_DOCUMENT_TO_SEND, done, toolFailure } from './texts';
import type { ToolEditor, ToolInput, ToolOutcome } from './types';

export function saveToContext(input: ToolInput): ToolOutcome {
  const fileName = textOf(input.file_name);
  if (fileName.trim() === '') return toolFailure(MISSING_CONTEXT_NAME);
  const store = useAppStore.getState();
  const existing = findNoteByName(store.contextFiles, normaliseNoteName(fileName));
  const before = existing?.content;
  const name = store.appendToContextByName(fileName, textOf(input.markdown));
  const outcome = done(`Guardado en ${name}`, `Texto añadido a contexto/${name}.`);
  outcome.undoContext =
    existing && before !== undefined
      ? () => useAppStore.getState().restoreContextFile(existing.id, before)
      : () => useAppStore.getState().removeContextFile(name);
  return outcome;
}

const ATTACH_CHOICES: readonly string[] = ['pdf', 'docx', 'both'];

export function prepareEmail(input: ToolInput, editor: ToolEditor): ToolOutcome {
  if (editor.structure().length === 0) return toolFailure(OPEN_DOCUMENT_TO_SEND);
  const draft: EmailDraft = {
    to: textsOf(input.to),
    cc: textsOf(input.cc),
    subject: textOf(input.subject),
    body: textOf(input.body),
  };
  if (typeof input.attach === 'string' && ATTACH_CHOICES.includes(input.attach)) {
    draft.attach = input.attach as EmailDraft['attach'];
  }
  useAppStore.getState().setEmailDraft(draft);
  return done(
    'Correo preparado: revísalo y pulsa «Enviar»',
    'Abrí el diálogo de envío con el correo preparado para que la persona lo revise y lo envíe; no se envió nada.',
  );
}

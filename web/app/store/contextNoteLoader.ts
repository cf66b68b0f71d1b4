// Loading and debounced saving of the project's context notes.
import { pendingSaves } from '../services/pendingSaves';
import { projectsApi } from '../services/projectsApi';
import type { ContextFile, GetState, SetState } from './appState';
import { CONTEXT_FOLDER, makeNote, notePath } from './contextNoteRecords';
import { NO_PROJECT_MESSAGE, isStillCurrent, messageOf } from './storeHelpers';

export const NOTE_SAVE_DELAY_MS = 600;

async function saveNote(set: SetState, get: GetState, name: string): Promise<void> {
  try {
    const { backend, project } = get();
    if (!backend || !project) throw new Error(NO_PROJECT_MESSAGE);
    const note = get().contextFiles.find((item) => item.name === name);
    if (!note) return;
    await projectsApi.write(backend, project.id, CONTEXT_FOLDER, name, note.content);
  } catch (error) {
    set({ projectError: `No se pudo guardar ${name}: ${messageOf(error)}` });
  }
}

/** Writes the note 600 ms after its last change; a newer change restarts the delay. */
export function scheduleNoteSave(set: SetState, get: GetState, name: string): void {
  pendingSaves.schedule(notePath(name), NOTE_SAVE_DELAY_MS, () => saveNote(set, get, name));
}

export function cancelNoteSave(name: string): void {
  pendingSaves.cancel(notePath(name));
}

const hasPendingSave = (name: string) => pendingSaves.isPending(notePath(name));

/**
 * Re-reads the notes of "contexto". Notes with a pending save keep the store's text (and
 * stay listed even if the folder no longer shows them); the result is dropped when another
 * project was opened meanwhile. The context editor is told to reload only when its note
 * changed or disappeared.
 */
export async function reloadContextNotes(set: SetState, get: GetState): Promise<void> {
  const { backend, project } = get();
  if (!backend || !project) return;
  const listing = await projectsApi.files(backend, project.id, CONTEXT_FOLDER);
  const read = await Promise.all(
    listing.map(async ({ name }) => ({
      name,
      content: hasPendingSave(name) ? undefined : await projectsApi.readText(backend, project.id, CONTEXT_FOLDER, name),
    })),
  );
  if (!isStillCurrent(get, project.id)) return;

  const { contextFiles: previous, activeContextId, contextRevision, projectMeta } = get();
  const pinned = projectMeta?.pinned ?? [];
  const storeText = (name: string) => previous.find((note) => note.name === name)?.content ?? '';
  // A note edited while the folder was read keeps the newer text of the store.
  const notes: ContextFile[] = read.map(({ name, content }) =>
    makeNote(name, content === undefined || hasPendingSave(name) ? storeText(name) : content, pinned.includes(name)),
  );
  for (const note of previous) {
    if (hasPendingSave(note.name) && !notes.some((item) => item.name === note.name)) {
      notes.push(makeNote(note.name, note.content, pinned.includes(note.name)));
    }
  }

  const before = previous.find((note) => note.id === activeContextId);
  const kept = notes.find((note) => note.id === activeContextId);
  const active = kept ?? notes[0];
  const nextActiveId = active?.id ?? '';
  const editorMustReload = nextActiveId !== activeContextId || (kept !== undefined && kept.content !== before?.content);
  set({
    contextFiles: notes,
    activeContextId: nextActiveId,
    contextRevision: editorMustReload ? contextRevision + 1 : contextRevision,
  });
}

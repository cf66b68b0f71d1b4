import { projectsApi } from '../services/projectsApi';
import type { ContextActions, ContextFile, GetState, SetState } from './appState';
import { cancelNoteSave, scheduleNoteSave } from './contextNoteLoader';
import {
  CONTEXT_FOLDER,
  NEW_NOTE_TEXT,
  appendedText,
  findNoteByName,
  makeNote,
  newNoteText,
  normaliseNoteName,
  withPinned,
} from './contextNoteRecords';
import { messageOf, requireProject } from './storeHelpers';

export function contextSlice(set: SetState, get: GetState): ContextActions {
  const replaceNote = (id: string, change: Partial<ContextFile>) =>
    set({ contextFiles: get().contextFiles.map((note) => (note.id === id ? { ...note, ...change } : note)) });

  /** Saves the pinned list with `name` added or removed and stores the returned meta. */
  const savePinned = async (name: string, include: boolean) => {
    const { backend, project } = requireProject(get);
    const pinned = withPinned(get().projectMeta?.pinned ?? [], name, include);
    const reply = await projectsApi.updateMeta(backend, project.id, { pinned });
    set({ projectMeta: reply.meta });
  };

  const setIncluded = async (id: string, include: boolean) => {
    replaceNote(id, { includeInContext: include });
    try {
      await savePinned(id, include);
    } catch (error) {
      set({ projectError: messageOf(error) });
    }
  };

  const appendTo = (note: ContextFile, text: string) => {
    replaceNote(note.id, { content: appendedText(note.content, text) });
    set({ contextRevision: get().contextRevision + 1 });
    scheduleNoteSave(set, get, note.name);
  };

  return {
    updateContextContent: (id, text) => {
      const note = get().contextFiles.find((item) => item.id === id);
      if (!note || note.content === text) return;
      replaceNote(id, { content: text });
      scheduleNoteSave(set, get, note.name);
    },

    appendToContext: (id, text) => {
      const note = get().contextFiles.find((item) => item.id === id);
      if (note) appendTo(note, text);
    },

    appendToContextByName: (name, text) => {
      const normalised = normaliseNoteName(name);
      const existing = findNoteByName(get().contextFiles, normalised);
      if (existing) {
        appendTo(existing, text);
        return existing.name;
      }
      set({
        contextFiles: [...get().contextFiles, makeNote(normalised, newNoteText(normalised, text), false)],
        contextRevision: get().contextRevision + 1,
      });
      scheduleNoteSave(set, get, normalised);
      return normalised;
    },

    restoreContextFile: (id, text) => {
      const note = get().contextFiles.find((item) => item.id === id);
      if (!note) return;
      replaceNote(id, { content: text });
      set({ contextRevision: get().contextRevision + 1 });
      scheduleNoteSave(set, get, note.name);
    },

    toggleContextInclusion: async (id) => {
      const note = get().contextFiles.find((item) => item.id === id);
      if (note) await setIncluded(id, !note.includeInContext);
    },

    addContextFile: async (name) => {
      const { backend, project } = requireProject(get);
      const normalised = normaliseNoteName(name);
      if (findNoteByName(get().contextFiles, normalised)) throw new Error(`Ya existe ${normalised}`);
      const content = newNoteText(normalised, NEW_NOTE_TEXT);
      await projectsApi.write(backend, project.id, CONTEXT_FOLDER, normalised, content);
      set({ contextFiles: [...get().contextFiles, makeNote(normalised, content, false)], activeContextId: normalised });
      // New notes are pinned: they go to the assistant until the user unpins them.
      await setIncluded(normalised, true);
      return normalised;
    },

    removeContextFile: async (id) => {
      cancelNoteSave(id);
      const { backend, project } = requireProject(get);
      const note = get().contextFiles.find((item) => item.id === id);
      await projectsApi.deleteFile(backend, project.id, CONTEXT_FOLDER, id).catch(() => undefined);
      const remaining = get().contextFiles.filter((item) => item.id !== id);
      const { activeContextId } = get();
      set({
        contextFiles: remaining,
        activeContextId: activeContextId === id ? (remaining[0]?.id ?? '') : activeContextId,
      });
      const pinned = note?.includeInContext || (get().projectMeta?.pinned ?? []).includes(id);
      if (pinned) await savePinned(id, false).catch(() => undefined);
    },
  };
}

// Pure helpers for the markdown notes of the project's "contexto" folder.
import type { ContextFile } from './appState';

export const CONTEXT_FOLDER = 'contexto';
export const NEW_NOTE_TEXT = 'Escribe aquí tu contexto o configuración...';

const MD_SUFFIX = /\.md$/i;

/** Trimmed, path characters replaced by "-", ".md" added unless present in any case. */
export function normaliseNoteName(name: string): string {
  const clean = name.trim().replace(/[/\\:]/g, '-');
  return MD_SUFFIX.test(clean) ? clean : `${clean}.md`;
}

export function noteTitle(name: string): string {
  return name.replace(MD_SUFFIX, '');
}

export function makeNote(name: string, content: string, includeInContext: boolean): ContextFile {
  return { id: name, name, title: noteTitle(name), content, includeInContext };
}

export function findNoteByName(notes: ContextFile[], name: string): ContextFile | undefined {
  const wanted = name.toLowerCase();
  return notes.find((note) => note.name.toLowerCase() === wanted);
}

export function appendedText(content: string, addition: string): string {
  return `${content.trimEnd()}\n\n${addition.trim()}\n`;
}

export function newNoteText(name: string, body: string): string {
  return `# ${noteTitle(name)}\n\n${body.trim()}\n`;
}

export function notePath(name: string): string {
  return `${CONTEXT_FOLDER}/${name}`;
}

/** The pinned list with `name` added once at the end, or removed. */
export function withPinned(pinned: string[], name: string, include: boolean): string[] {
  if (!include) return pinned.filter((entry) => entry !== name);
  return pinned.includes(name) ? pinned : [...pinned, name];
}

// Names the user types for files and folders.
import { joinChildPath } from '../../app/services/paths';

/** Trimmed, with every "/", "\" and ":" replaced by "-". */
export function cleanName(typed: string): string {
  return typed.trim().replace(/[/\\:]/g, '-');
}

/**
 * A name that is only dots ("." or "..") would address the folder itself or its parent
 * once joined into a path, so it is refused.
 */
export function checkedName(name: string): string {
  if (/^\.+$/.test(name)) throw new Error(`El nombre «${name}» no es válido.`);
  return name;
}

/** The path of a new item `typed` inside `folder` ("" is the project root), or null for a blank answer. */
export function childPath(folder: string, typed: string): string | null {
  const name = cleanName(typed);
  return name === '' ? null : joinChildPath(folder, checkedName(name));
}

/** A file keeps its extension unless the new name already ends with it (any case); folders never get one. */
export function renamedName(oldName: string, typed: string, folder: boolean): string {
  const name = cleanName(typed);
  const dot = oldName.lastIndexOf('.');
  if (folder || dot === -1 || name === '') return name;
  const extension = oldName.slice(dot);
  return name.toLowerCase().endsWith(extension.toLowerCase()) ? name : `${name}${extension}`;
}

export function noteName(typed: string): string {
  const name = cleanName(typed);
  return name === '' || /\.md$/i.test(name) ? name : `${name}.md`;
}

/** A picture's file name as it is stored in imagenes/: cleaned, without leading dots. */
export function imageName(fileName: string): string {
  return cleanName(fileName).replace(/^\.+/, '');
}

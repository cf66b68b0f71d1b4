// Project-relative paths use "/"; native folder paths keep the separator they came with.

export function splitPath(path: string): { folder: string; name: string } {
  const slash = path.lastIndexOf('/');
  return slash === -1 ? { folder: '', name: path } : { folder: path.slice(0, slash), name: path.slice(slash + 1) };
}

export function joinChildPath(folder: string, name: string): string {
  return folder === '' ? name : `${folder}/${name}`;
}

export function joinNativePath(folder: string, name: string): string {
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return `${folder.replace(/[/\\]+$/, '')}${separator}${name}`;
}

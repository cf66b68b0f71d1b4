// The explorer's folder tree built from the backend's flat list of entries.
import { splitPath } from '../../app/services/paths';
import type { TreeEntry } from '../../app/services/records';
import type { ContextFile } from '../../app/store/appState';

export interface TreeNode {
  entry: TreeEntry;
  name: string;
  children: TreeNode[];
}

const collator = new Intl.Collator('es', { sensitivity: 'base' });

const isFolder = (entry: TreeEntry) => entry.kind === 'folder';

function sortLevel(nodes: TreeNode[]): TreeNode[] {
  nodes.sort((a, b) => Number(isFolder(b.entry)) - Number(isFolder(a.entry)) || collator.compare(a.name, b.name));
  for (const node of nodes) sortLevel(node.children);
  return nodes;
}

/** Folders before files, by name; an entry whose folder is not listed goes to the root. */
export function buildTree(entries: readonly TreeEntry[]): TreeNode[] {
  const sorted = [...entries].sort((a, b) => collator.compare(a.path, b.path));
  const folders = new Map<string, TreeNode>();
  const root: TreeNode[] = [];
  for (const entry of sorted) {
    const { folder, name } = splitPath(entry.path);
    const node: TreeNode = { entry, name, children: [] };
    if (isFolder(entry)) folders.set(entry.path, node);
    const parent = folder === '' ? undefined : folders.get(folder);
    (parent ? parent.children : root).push(node);
  }
  return sortLevel(root);
}

/** The file name when the path lies directly in "contexto". */
export function contextNameOf(path: string): string | undefined {
  const { folder, name } = splitPath(path);
  return folder === 'contexto' ? name : undefined;
}

/** The loaded context file a markdown path stands for, if any. */
export function contextFileOf(entry: TreeEntry, contextFiles: readonly ContextFile[]): ContextFile | undefined {
  if (entry.kind !== 'md') return undefined;
  const name = contextNameOf(entry.path);
  return name === undefined ? undefined : contextFiles.find((file) => file.id === name);
}

export function isTemplate(entry: TreeEntry): boolean {
  return entry.kind === 'docx' && splitPath(entry.path).folder === 'plantillas';
}

/** Files whose path contains the typed text (trimmed, any case); none while nothing is typed. */
export function searchEntries(entries: readonly TreeEntry[], query: string): TreeEntry[] | null {
  const wanted = query.trim().toLowerCase();
  if (wanted === '') return null;
  return entries.filter((entry) => !isFolder(entry) && entry.path.toLowerCase().includes(wanted));
}

export function fileCount(node: TreeNode): number {
  return node.children.filter((child) => !isFolder(child.entry)).length;
}

/** Whether `path` is `root` itself or lies below it. */
export function isAtOrUnder(path: string, root: string): boolean {
  return path === root || path.startsWith(`${root}/`);
}

export function formatShortDate(time: string): string {
  const date = new Date(time);
  if (Number.isNaN(date.getTime())) return time;
  return date.toLocaleString(undefined, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
}

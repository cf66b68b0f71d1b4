// Tab ids of the work view and which of them can be shown.
import { splitPath } from '../../app/services/paths';
import type { TreeEntry } from '../../app/services/records';
import type { ContextFile } from '../../app/store/appState';

export const DOC_TAB = 'doc';
export const PROJECT_TAB = 'project';

export type TabKind = 'doc' | 'project' | 'ctx' | 'md' | 'img';

export interface ParsedTab {
  kind: TabKind;
  /** The context file id or the project-relative path; empty for "doc" and "project". */
  target: string;
}

const PREFIXED: readonly TabKind[] = ['ctx', 'md', 'img'];

export const contextTab = (id: string) => `ctx:${id}`;
export const markdownTab = (rel: string) => `md:${rel}`;
export const imageTab = (rel: string) => `img:${rel}`;

export function parseTab(id: string): ParsedTab | null {
  if (id === DOC_TAB) return { kind: 'doc', target: '' };
  if (id === PROJECT_TAB) return { kind: 'project', target: '' };
  const colon = id.indexOf(':');
  const kind = id.slice(0, colon) as TabKind;
  if (colon === -1 || !PREFIXED.includes(kind)) return null;
  return { kind, target: id.slice(colon + 1) };
}

/** Whether the tab's target still exists: a loaded context file, or a tree entry with that exact path. */
export function tabTargetExists(id: string, contextFiles: readonly ContextFile[], tree: readonly TreeEntry[]): boolean {
  const parsed = parseTab(id);
  if (!parsed) return false;
  switch (parsed.kind) {
    case 'doc':
    case 'project':
      return true;
    case 'ctx':
      return contextFiles.some((file) => file.id === parsed.target);
    default:
      return tree.some((entry) => entry.path === parsed.target);
  }
}

export function shownTabs(tabs: readonly string[], contextFiles: readonly ContextFile[], tree: readonly TreeEntry[]): string[] {
  return tabs.filter((id) => tabTargetExists(id, contextFiles, tree));
}

/** The active tab when shown, else the last shown tab, else none. */
export function shownActiveTab(activeTab: string, shown: readonly string[]): string | null {
  if (shown.includes(activeTab)) return activeTab;
  return shown[shown.length - 1] ?? null;
}

export function tabLabel(id: string, documentName: string | null): string {
  const parsed = parseTab(id);
  if (!parsed) return id;
  switch (parsed.kind) {
    case 'doc':
      return documentName ?? 'Sin título';
    case 'project':
      return 'Proyecto';
    case 'ctx':
      return parsed.target;
    default:
      return splitPath(parsed.target).name;
  }
}

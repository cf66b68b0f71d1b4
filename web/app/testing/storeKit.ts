// Store fixtures: a fresh store with a descriptor and, optionally, an open project.
import { vi } from 'vitest';
import { pendingSaves } from '../services/pendingSaves';
import type { ProjectMeta, ProjectRecord } from '../services/records';
import type { AppData } from '../store/appState';
import { initialAppData, useAppStore } from '../store/appStore';
import { testBackend } from './fakeFetch';

export const projectA: ProjectRecord = { id: 'a', name: 'Proyecto A', path: '/p/a', exists: true };
export const projectB: ProjectRecord = { id: 'b', name: 'Proyecto B', path: '/p/b', exists: true };
export const metaOf = (name: string, pinned: string[] = []): ProjectMeta => ({ name, pinned, semanticSearch: true });

export function resetStore(data: Partial<AppData> = {}): void {
  useAppStore.setState({ ...initialAppData(), backend: testBackend, backendOnline: true, ...data });
}

export function withOpenProject(data: Partial<AppData> = {}): void {
  resetStore({ project: projectA, projectMeta: metaOf('Proyecto A'), ...data });
}

/** A promise the test settles by hand, to interleave replies. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export async function cleanUpStore(): Promise<void> {
  await pendingSaves.flushAll();
  vi.restoreAllMocks();
}

import type { BackendInfo } from '../backend/backendInfo';
import type { ProjectRecord } from '../services/records';
import type { CurrentDoc, GetState } from './appState';

export const NO_PROJECT_MESSAGE = 'Abre un proyecto primero.';

/** An error's message, or its text form when it has none. */
export function messageOf(error: unknown): string {
  if (error instanceof Error && error.message !== '') return error.message;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    const { message } = error as { message: string };
    if (message !== '') return message;
  }
  return String(error);
}

export function freshCurrentDoc(): CurrentDoc {
  return { name: null, dirty: false, changedOnDisk: false };
}

/** The descriptor and open project, or the error every project action raises without them. */
export function requireProject(get: GetState): { backend: BackendInfo; project: ProjectRecord } {
  const { backend, project } = get();
  if (!backend || !project) throw new Error(NO_PROJECT_MESSAGE);
  return { backend, project };
}

/** Whether a reply fetched for `projectId` may still be stored. */
export function isStillCurrent(get: GetState, projectId: string): boolean {
  return get().project?.id === projectId;
}

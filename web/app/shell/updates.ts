// The updater's commands as the page reads them, and the rules around them.
import type { PendingAutomation } from '../services/records';
import type { CurrentDoc, DocumentSummary } from '../store/appState';
import { invoke, isShell } from './bridge';

export type UpdateStatus =
  | { state: 'none' }
  | { state: 'downloading'; version: string; progress: number | null }
  | { state: 'ready'; version: string; notes: string | null }
  | { state: 'required'; version: string; progress: number | null; ready: boolean }
  | { state: 'error'; message: string };

export const NO_UPDATE: UpdateStatus = Object.freeze({ state: 'none' });

export const FAST_POLL_MS = 1000;
export const SLOW_POLL_MS = 30000;

const isText = (value: unknown): value is string => typeof value === 'string';
const isProgress = (value: unknown) => value === null || (typeof value === 'number' && Number.isFinite(value));

/** A status as the shell sends it; anything else is treated like a failed ask. */
export function isUpdateStatus(value: unknown): value is UpdateStatus {
  if (typeof value !== 'object' || value === null) return false;
  const status = value as Record<string, unknown>;
  switch (status.state) {
    case 'none':
      return true;
    case 'downloading':
      return isText(status.version) && isProgress(status.progress);
    case 'ready':
      return isText(status.version) && (status.notes === null || isText(status.notes));
    case 'required':
      return isText(status.version) && isProgress(status.progress) && typeof status.ready === 'boolean';
    case 'error':
      return isText(status.message);
    default:
      return false;
  }
}

/** Every second while something moves (a download or a required update), else every 30 s. */
export function pollPeriodFor(status: UpdateStatus): number {
  return status.state === 'downloading' || status.state === 'required' ? FAST_POLL_MS : SLOW_POLL_MS;
}

async function askStatus(command: string): Promise<UpdateStatus> {
  if (!isShell()) return NO_UPDATE;
  const status = await invoke<unknown>(command);
  if (!isUpdateStatus(status)) throw `estado de actualización no válido de ${command}`;
  return status;
}

export const updaterApi = {
  status: () => askStatus('update_status'),
  check: () => askStatus('update_check'),
  // Only offered in states that exist inside the shell.
  installAndRestart: () => invoke<unknown>('update_install_and_restart').then(() => undefined),
};

export interface RestartInputs {
  agentBusy: boolean;
  pendingAutomations: PendingAutomation[];
  currentDoc: CurrentDoc;
  document: DocumentSummary;
}

/** Why install-and-restart must wait, or null when nothing stands in the way. */
export function restartBlocker({ agentBusy, pendingAutomations, currentDoc, document }: RestartInputs): string | null {
  if (agentBusy) return 'Espera a que termine el asistente.';
  if (pendingAutomations.some((pending) => pending.run.status === 'running')) {
    return 'Espera a que termine la automatización en curso.';
  }
  if (currentDoc.dirty) {
    const name = currentDoc.name || document.fileName || 'el documento';
    return `Guarda «${name}» antes de reiniciar.`;
  }
  return null;
}

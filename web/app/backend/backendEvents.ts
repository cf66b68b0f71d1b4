// Follows the backend's general event stream for as long as the page wants it.
import type { BackendInfo } from './backendInfo';
import { backendBaseUrl, backendHeaders } from './client';
import { readEventStream, waitUnlessAborted } from './eventStream';

const RECONNECT_DELAY_MS = 2000;

/** A change under a project folder; `dir` names the project folder when the file is in one. */
export interface FileEvent {
  type: string;
  projectId: string;
  dir?: string;
  path?: string;
}

export interface AutomationRunEvent {
  type: 'automation.run';
  status?: string;
  reason?: string;
}

/**
 * Connects to /api/events and keeps reconnecting 2 s after every end or failure until the
 * returned stop function is called. Failures never reach the caller.
 */
export function followBackendEvents(
  backend: BackendInfo,
  onFileEvent: (event: FileEvent) => void,
  onAutomationRun?: (event: AutomationRunEvent) => void,
): () => void {
  const controller = new AbortController();
  const { signal } = controller;

  const dispatch = (event: unknown) => {
    if ((event as { type?: unknown } | null)?.type === 'automation.run') {
      onAutomationRun?.(event as AutomationRunEvent);
    } else {
      onFileEvent(event as FileEvent);
    }
  };

  void (async () => {
    while (!signal.aborted) {
      try {
        const response = await fetch(`${backendBaseUrl(backend)}/api/events`, {
          headers: backendHeaders(backend),
          signal,
        });
        if (response.ok) {
          await readEventStream(response, dispatch, signal);
        } else {
          await response.body?.cancel();
        }
      } catch {
        // The stream is best effort: the next attempt comes after the delay.
      }
      if (signal.aborted) break;
      await waitUnlessAborted(RECONNECT_DELAY_MS, signal);
    }
  })();

  return () => controller.abort();
}

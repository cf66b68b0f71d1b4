// Follows one assistant run's event stream, handing each event to the handler once, in order.
import type { BackendInfo } from './backendInfo';
import { backendBaseUrl, backendHeaders, readErrorMessage } from './client';
import { readEventStream, waitUnlessAborted } from './eventStream';

const MAX_FAILURES_IN_A_ROW = 5;
const RETRY_STEP_MS = 500;

export interface RunEvent {
  id: number;
  type: string;
  [key: string]: unknown;
}

export type RunEventHandler = (event: RunEvent) => void | Promise<void>;

function isTerminal(event: RunEvent): boolean {
  return event.type === 'run.completed' || event.type === 'run.failed';
}

/**
 * Runs the handler for received events one at a time while the stream goes on being read.
 * After a handler fails, nothing more is handled on this connection.
 */
class HandlerQueue {
  failure: { error: unknown } | undefined;
  private readonly pending: RunEvent[] = [];
  private running: Promise<void> | undefined;

  constructor(
    private readonly handler: RunEventHandler,
    private readonly signal: AbortSignal,
    private readonly onFailure: () => void,
  ) {}

  push(event: RunEvent): void {
    if (this.failure) return;
    this.pending.push(event);
    // Started on a later tick so `running` is always set before the drain can finish.
    this.running ??= Promise.resolve().then(() => this.drain());
  }

  /** Resolves when every received event was handled, a handler failed, or the run was aborted. */
  settled(): Promise<void> {
    const running = this.running;
    if (!running || this.signal.aborted) return Promise.resolve();
    return new Promise((resolve) => {
      const done = () => {
        this.signal.removeEventListener('abort', done);
        resolve();
      };
      this.signal.addEventListener('abort', done);
      void running.then(done);
    });
  }

  private async drain(): Promise<void> {
    try {
      for (let event = this.pending.shift(); event; event = this.pending.shift()) {
        if (this.signal.aborted) return;
        try {
          await this.handler(event);
        } catch (error) {
          this.failure = { error };
          this.pending.length = 0;
          this.onFailure();
          return;
        }
      }
    } finally {
      this.running = undefined;
    }
  }
}

/**
 * Completes once the run's terminal event has arrived and the handler is done with what
 * was received, quietly when `signal` aborts. The cursor moves when an event arrives, not
 * when its handler has run, so an event is never handed over twice: after a handler
 * failure the events left on that connection are dropped and the next connection starts
 * after the last event received. A stream that ends early is reopened at once from the
 * cursor; failures are retried after 500, 1,000, 1,500 and 2,000 ms and the fifth in a row
 * is raised.
 */
export async function followRunEvents(
  backend: BackendInfo,
  runId: string,
  handler: RunEventHandler,
  signal: AbortSignal,
): Promise<void> {
  let cursor = 0;
  let finished = false;
  let failures = 0;

  while (!finished && !signal.aborted) {
    const connection = new AbortController();
    const abortConnection = () => connection.abort();
    signal.addEventListener('abort', abortConnection);
    const queue = new HandlerQueue(handler, signal, abortConnection);
    let streamError: { error: unknown } | undefined;

    try {
      const url = `${backendBaseUrl(backend)}/api/agent/runs/${encodeURIComponent(runId)}/events?after=${cursor}`;
      const response = await fetch(url, { headers: backendHeaders(backend), signal: connection.signal });
      if (!response.ok) throw new Error(await readErrorMessage(response));
      failures = 0;
      await readEventStream(
        response,
        (value) => {
          const event = value as RunEvent;
          if (typeof event.id === 'number') cursor = event.id;
          if (isTerminal(event)) finished = true;
          queue.push(event);
        },
        connection.signal,
      );
    } catch (error) {
      streamError = { error };
    }
    // Events received before a broken stream are still handled before reconnecting.
    await queue.settled();
    signal.removeEventListener('abort', abortConnection);
    if (signal.aborted) return;

    const failure = queue.failure ?? streamError;
    if (!failure) continue;
    failures += 1;
    if (failures >= MAX_FAILURES_IN_A_ROW) throw failure.error;
    await waitUnlessAborted(RETRY_STEP_MS * failures, signal);
  }
}

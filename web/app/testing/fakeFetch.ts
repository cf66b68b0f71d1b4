// Test doubles for the page's fetch: scripted replies and streams fed by the test.
import { vi } from 'vitest';

const encoder = new TextEncoder();

export type Chunk = string | Uint8Array;

const toBytes = (chunk: Chunk) => (typeof chunk === 'string' ? encoder.encode(chunk) : chunk);

/** A 200 reply whose body delivers `chunks` one read at a time, then ends or fails. */
export function streamReply(chunks: Chunk[], options: { fail?: Error; status?: number } = {}): Response {
  let index = 0;
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      const chunk = chunks[index++];
      if (chunk !== undefined) controller.enqueue(toBytes(chunk));
      else if (options.fail) controller.error(options.fail);
      else controller.close();
    },
  });
  return new Response(body, { status: options.status ?? 200 });
}

/** A streamed reply the test feeds step by step; it errors when the request is aborted. */
export function openStream(signal?: AbortSignal | null) {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({
    start(c) {
      controller = c;
    },
  });
  signal?.addEventListener('abort', () => {
    try {
      controller.error(new DOMException('aborted', 'AbortError'));
    } catch {
      // already closed
    }
  });
  return {
    response: new Response(body, { status: 200 }),
    push: (chunk: Chunk) => controller.enqueue(toBytes(chunk)),
    close: () => controller.close(),
    fail: (error: Error) => controller.error(error),
  };
}

export function jsonReply(value: unknown, status = 200): Response {
  return new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
}

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
  signal: AbortSignal | undefined;
}

/** Replaces the global fetch; each call is recorded and answered by `answer`. */
export function installFetch(answer: (request: RecordedRequest) => Response | Promise<Response>) {
  const requests: RecordedRequest[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const request: RecordedRequest = {
      url: String(input),
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string> | undefined) },
      body: init.body === undefined || init.body === null ? undefined : await new Response(init.body).text(),
      signal: init.signal ?? undefined,
    };
    requests.push(request);
    if (request.signal?.aborted) throw new DOMException('aborted', 'AbortError');
    return answer(request);
  });
  vi.stubGlobal('fetch', fetchMock);
  return { requests, fetchMock };
}

export const testBackend = { host: '127.0.0.1', port: 8089, token: 'secret', pid: 0 };

// The only place that opens connections to the backend: JSON and raw requests, the error
// record of a failing reply and the start-up health probe.
import type { BackendInfo } from './backendInfo';

export const BACKEND_UNREACHABLE_MESSAGE = 'No hay conexión con el motor local (Go). ¿Está en ejecución?';

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'DELETE';
export type RawBody = string | Blob | Uint8Array | ArrayBuffer;

/** A failing JSON reply; `reason` and `card` let callers branch and place the message. */
export class BackendError extends Error {
  readonly reason: string | undefined;
  readonly card: string | undefined;

  constructor(message: string, reason?: string, card?: string) {
    super(message);
    this.name = 'BackendError';
    this.reason = reason;
    this.card = card;
  }
}

export function backendBaseUrl(backend: BackendInfo): string {
  return `http://${backend.host}:${backend.port}`;
}

export function backendHeaders(backend: BackendInfo, contentType?: string): Record<string, string> {
  const headers: Record<string, string> = {};
  if (contentType !== undefined) headers['Content-Type'] = contentType;
  if (typeof backend.token === 'string' && backend.token !== '') headers['X-Auth-Token'] = backend.token;
  return headers;
}

async function send(backend: BackendInfo, path: string, init: RequestInit): Promise<Response> {
  try {
    return await fetch(backendBaseUrl(backend) + path, init);
  } catch {
    // A refused or blocked connection says nothing useful to the user; the fixed text does.
    throw new Error(BACKEND_UNREACHABLE_MESSAGE);
  }
}

interface ErrorRecord {
  message: string;
  reason?: string;
  card?: string;
}

async function readErrorRecord(response: Response): Promise<ErrorRecord> {
  let body: unknown;
  try {
    body = JSON.parse(await response.text());
  } catch {
    body = undefined;
  }
  if (typeof body === 'object' && body !== null) {
    const { message, reason, card } = body as Record<string, unknown>;
    if (typeof message === 'string' && message !== '') {
      return {
        message,
        reason: typeof reason === 'string' ? reason : undefined,
        card: typeof card === 'string' ? card : undefined,
      };
    }
  }
  return { message: `HTTP ${response.status}` };
}

export async function backendErrorFromResponse(response: Response): Promise<BackendError> {
  const record = await readErrorRecord(response);
  return new BackendError(record.message, record.reason, record.card);
}

export async function readErrorMessage(response: Response): Promise<string> {
  return (await readErrorRecord(response)).message;
}

/**
 * Sends `body` as JSON when it is not undefined and returns the parsed reply, or undefined
 * for an empty reply body. No time-out and no retry.
 */
export async function apiRequest<T = unknown>(
  backend: BackendInfo,
  method: HttpMethod,
  path: string,
  body?: unknown,
): Promise<T> {
  const hasBody = body !== undefined;
  const response = await send(backend, path, {
    method,
    headers: backendHeaders(backend, hasBody ? 'application/json' : undefined),
    body: hasBody ? JSON.stringify(body) : undefined,
  });
  if (!response.ok) throw await backendErrorFromResponse(response);
  const text = await response.text();
  return (text === '' ? undefined : JSON.parse(text)) as T;
}

/** Returns the successful reply unread; failures are plain errors that carry only a message. */
export async function apiRawRequest(
  backend: BackendInfo,
  method: HttpMethod,
  path: string,
  body?: RawBody,
  contentType?: string,
): Promise<Response> {
  const response = await send(backend, path, {
    method,
    headers: backendHeaders(backend, contentType),
    body: body as BodyInit | undefined,
  });
  if (!response.ok) throw new Error(await readErrorMessage(response));
  return response;
}

/** The start-up probe: never carries the token, and network errors pass through unchanged. */
export async function checkHealth(backend: BackendInfo): Promise<unknown> {
  const response = await fetch(`http://${backend.host}:${backend.port}/api/health`);
  if (!response.ok) throw new Error(`HTTP error ${response.status}: ${response.statusText}`);
  return response.json();
}

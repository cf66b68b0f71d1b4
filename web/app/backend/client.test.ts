// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFetch, jsonReply, testBackend } from '../testing/fakeFetch';
import {
  BACKEND_UNREACHABLE_MESSAGE,
  BackendError,
  apiRawRequest,
  apiRequest,
  backendBaseUrl,
  backendHeaders,
  checkHealth,
} from './client';

const noToken = { ...testBackend, token: '' };

afterEach(() => vi.unstubAllGlobals());

describe('backendBaseUrl and backendHeaders', () => {
  it('builds the base URL without a trailing slash', () => {
    expect(backendBaseUrl({ host: '127.0.0.1', port: 41234, token: '', pid: 0 })).toBe('http://127.0.0.1:41234');
  });

  it.each([
    ['token and body type', testBackend, 'application/json', { 'Content-Type': 'application/json', 'X-Auth-Token': 'secret' }],
    ['token only', testBackend, undefined, { 'X-Auth-Token': 'secret' }],
    ['empty token sends no token header', noToken, 'text/plain', { 'Content-Type': 'text/plain' }],
    ['nothing at all', noToken, undefined, {}],
  ])('%s', (_name, backend, type, expected) => {
    expect(backendHeaders(backend, type)).toEqual(expected);
  });
});

describe('apiRequest', () => {
  it('sends JSON bodies with their type, null included, and none for undefined', async () => {
    const { requests } = installFetch(() => new Response(''));
    await apiRequest(testBackend, 'PUT', '/api/x', { a: 1 });
    await apiRequest(testBackend, 'POST', '/api/x', null);
    await apiRequest(testBackend, 'POST', '/api/x');
    expect(requests.map((r) => [r.url, r.method, r.body, r.headers['Content-Type']])).toEqual([
      ['http://127.0.0.1:8089/api/x', 'PUT', '{"a":1}', 'application/json'],
      ['http://127.0.0.1:8089/api/x', 'POST', 'null', 'application/json'],
      ['http://127.0.0.1:8089/api/x', 'POST', undefined, undefined],
    ]);
    expect(requests.every((r) => r.headers['X-Auth-Token'] === 'secret')).toBe(true);
  });

  it.each<[string, () => Response, unknown]>([
    ['a JSON reply', () => jsonReply({ ok: true }), { ok: true }],
    ['an empty 200 reply', () => new Response('', { status: 200 }), undefined],
    ['a 204 reply', () => new Response(null, { status: 204 }), undefined],
  ])('returns %s', async (_name, reply, expected) => {
    installFetch(reply);
    expect(await apiRequest(testBackend, 'GET', '/api/x')).toEqual(expected);
  });

  it('raises the parse error for a 2xx body that is not JSON', async () => {
    installFetch(() => new Response('<html>'));
    await expect(apiRequest(testBackend, 'GET', '/api/x')).rejects.toThrow(SyntaxError);
  });

  it.each<[string, () => Response, string, string | undefined, string | undefined]>([
    ['message, reason and card', () => jsonReply({ message: 'Falta', reason: 'r', card: 'steps[0]' }, 422), 'Falta', 'r', 'steps[0]'],
    ['message only', () => jsonReply({ message: 'No' }, 409), 'No', undefined, undefined],
    ['reason and card that are not texts', () => jsonReply({ message: 'No', reason: 3, card: {} }, 400), 'No', undefined, undefined],
    ['reason without message', () => jsonReply({ reason: 'terminos' }, 403), 'HTTP 403', undefined, undefined],
    ['an empty message', () => jsonReply({ message: '', reason: 'x' }, 400), 'HTTP 400', undefined, undefined],
    ['a body that is not JSON', () => new Response('oops', { status: 500 }), 'HTTP 500', undefined, undefined],
    ['no body', () => new Response(null, { status: 404 }), 'HTTP 404', undefined, undefined],
  ])('maps an error reply with %s', async (_name, reply, message, reason, card) => {
    installFetch(reply);
    const error = await apiRequest(testBackend, 'GET', '/api/x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(BackendError);
    expect(error).toMatchObject({ message, reason, card });
  });

  it('replaces a connection failure by the fixed message', async () => {
    installFetch(() => {
      throw new TypeError('fetch failed');
    });
    const error = await apiRequest(testBackend, 'GET', '/api/x').catch((e: unknown) => e);
    expect(error).not.toBeInstanceOf(BackendError);
    expect((error as Error).message).toBe(BACKEND_UNREACHABLE_MESSAGE);
  });
});

describe('apiRawRequest', () => {
  it('sends the body unchanged with the caller type and returns the reply unread', async () => {
    const { requests } = installFetch(() => new Response('texto'));
    const reply = await apiRawRequest(testBackend, 'PUT', '/api/f', '# Hola', 'text/markdown; charset=utf-8');
    expect(requests[0]).toMatchObject({ method: 'PUT', body: '# Hola' });
    expect(requests[0]?.headers).toEqual({ 'Content-Type': 'text/markdown; charset=utf-8', 'X-Auth-Token': 'secret' });
    expect(reply.bodyUsed).toBe(false);
    expect(await reply.text()).toBe('texto');
  });

  it.each<[string, () => Response, string]>([
    ['a message', () => jsonReply({ message: 'No existe', reason: 'x' }, 404), 'No existe'],
    ['no record', () => new Response('', { status: 502 }), 'HTTP 502'],
  ])('fails with a plain error carrying %s', async (_name, reply, message) => {
    installFetch(reply);
    const error = await apiRawRequest(testBackend, 'GET', '/api/f').catch((e: unknown) => e);
    expect(error).not.toBeInstanceOf(BackendError);
    expect(error).toEqual(new Error(message));
  });

  it('replaces a connection failure by the fixed message', async () => {
    installFetch(() => Promise.reject(new TypeError('refused')));
    await expect(apiRawRequest(testBackend, 'GET', '/api/f')).rejects.toThrow(BACKEND_UNREACHABLE_MESSAGE);
  });
});

describe('checkHealth', () => {
  it('probes without any header and returns the JSON reply', async () => {
    const { requests } = installFetch(() => jsonReply({ status: 'ok' }));
    expect(await checkHealth(testBackend)).toEqual({ status: 'ok' });
    expect(requests[0]).toMatchObject({ url: 'http://127.0.0.1:8089/api/health', method: 'GET', headers: {} });
  });

  it('fails with the status and status text', async () => {
    installFetch(() => new Response('', { status: 503, statusText: 'Service Unavailable' }));
    await expect(checkHealth(testBackend)).rejects.toThrow('HTTP error 503: Service Unavailable');
  });

  it('passes network errors through unchanged', async () => {
    installFetch(() => Promise.reject(new TypeError('fetch failed')));
    await expect(checkHealth(testBackend)).rejects.toThrow(new TypeError('fetch failed'));
  });
});

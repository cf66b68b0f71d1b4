// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFetch, jsonReply, openStream, streamReply, testBackend } from '../testing/fakeFetch';
import { followBackendEvents } from './backendEvents';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('followBackendEvents', () => {
  it('routes automation events apart from file events', async () => {
    installFetch(() =>
      streamReply([
        'data: {"type":"file.changed","projectId":"p1","dir":"contexto","path":"contexto/a.md"}\n\n',
        'data: {"type":"automation.run","status":"omitted","reason":"paused"}\n\n',
      ]),
    );
    const files = vi.fn();
    const runs = vi.fn();
    const stop = followBackendEvents(testBackend, files, runs);
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(files.mock.calls).toEqual([[{ type: 'file.changed', projectId: 'p1', dir: 'contexto', path: 'contexto/a.md' }]]);
    expect(runs.mock.calls).toEqual([[{ type: 'automation.run', status: 'omitted', reason: 'paused' }]]);
  });

  it('drops automation events when there is no callback for them', async () => {
    installFetch(() => streamReply(['data: {"type":"automation.run","status":"done"}\n\n']));
    const files = vi.fn();
    const stop = followBackendEvents(testBackend, files);
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(files).not.toHaveBeenCalled();
  });

  it('reconnects 2 s after an end, an error status, a refusal, a bad line or a failing callback', async () => {
    const replies = [
      () => streamReply(['data: {"type":"x","projectId":"p"}\n\n']),
      () => jsonReply({ message: 'no' }, 500),
      () => Promise.reject(new TypeError('refused')),
      () => streamReply(['data: {\n\n']),
      () => streamReply(['data: {"type":"boom","projectId":"p"}\n\n']),
      () => streamReply([]),
    ];
    let next = 0;
    const { requests } = installFetch(() => replies[Math.min(next++, replies.length - 1)]!());
    const files = vi.fn((event: { type: string }) => {
      if (event.type === 'boom') throw new Error('callback');
    });
    const stop = followBackendEvents(testBackend, files);
    const counts: number[] = [];
    await vi.advanceTimersByTimeAsync(0);
    for (let i = 0; i < 5; i++) {
      await vi.advanceTimersByTimeAsync(1999);
      counts.push(requests.length);
      await vi.advanceTimersByTimeAsync(1);
    }
    stop();
    expect(counts).toEqual([1, 2, 3, 4, 5]);
    expect(requests).toHaveLength(6);
    expect(requests[0]).toMatchObject({ url: 'http://127.0.0.1:8089/api/events', headers: { 'X-Auth-Token': 'secret' } });
  });

  it('stops reading and never reconnects once stopped', async () => {
    let stream!: ReturnType<typeof openStream>;
    const { requests } = installFetch((request) => (stream = openStream(request.signal)).response);
    const files = vi.fn();
    const stop = followBackendEvents(testBackend, files);
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(requests[0]?.signal?.aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(requests).toHaveLength(1);
    expect(stream).toBeDefined();
    expect(files).not.toHaveBeenCalled();
  });
});

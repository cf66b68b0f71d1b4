// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { type RecordedRequest, installFetch, jsonReply, openStream, streamReply, testBackend } from '../testing/fakeFetch';
import { type RunEvent, followRunEvents } from './runEvents';

const frame = (...events: object[]) => events.map((event) => `data: ${JSON.stringify(event)}\n\n`).join('');
const delta = (id: number) => ({ id, type: 'text.delta', text: `t${id}` });
const completed = (id: number) => ({ id, type: 'run.completed', stopReason: 'end' });
const failedStatus = (n: number) => () => jsonReply({ message: `caído ${n}` }, 503);

/** Answers the n-th request with the n-th scripted reply. */
function script(answers: ((request: RecordedRequest) => Response)[]) {
  let next = 0;
  return installFetch((request) => {
    const answer = answers[next++];
    if (!answer) throw new Error('unexpected request');
    return answer(request);
  });
}

const cursors = (requests: RecordedRequest[]) => requests.map((r) => new URL(r.url).searchParams.get('after'));

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('followRunEvents', () => {
  it('reopens at once from the last id after an early end and completes after the terminal event', async () => {
    const { requests } = script([
      () => streamReply([frame(delta(1)), frame(delta(7))]),
      () => streamReply([frame(delta(8), completed(9))]),
    ]);
    const seen: number[] = [];
    await followRunEvents(testBackend, 'run 1/a?', (event) => void seen.push(event.id), new AbortController().signal);
    expect(seen).toEqual([1, 7, 8, 9]);
    expect(requests.map((r) => r.url)).toEqual([
      'http://127.0.0.1:8089/api/agent/runs/run%201%2Fa%3F/events?after=0',
      'http://127.0.0.1:8089/api/agent/runs/run%201%2Fa%3F/events?after=7',
    ]);
    expect(requests[0]?.headers).toEqual({ 'X-Auth-Token': 'secret' });
  });

  it('runs an asynchronous handler one event at a time while reading goes on', async () => {
    const stream = openStream();
    script([() => stream.response]);
    const log: string[] = [];
    let release!: () => void;
    const handler = async (event: RunEvent) => {
      log.push(`start ${event.id}`);
      if (event.id === 1) await new Promise<void>((resolve) => (release = resolve));
      log.push(`end ${event.id}`);
    };
    const done = followRunEvents(testBackend, 'r', handler, new AbortController().signal);
    stream.push(frame(delta(1)));
    await vi.advanceTimersByTimeAsync(0);
    stream.push(frame(delta(2), completed(3)));
    stream.close();
    await vi.advanceTimersByTimeAsync(0);
    expect(log).toEqual(['start 1']);
    release();
    await done;
    expect(log).toEqual(['start 1', 'end 1', 'start 2', 'end 2', 'start 3', 'end 3']);
  });

  it('waits 500, 1,000, 1,500 and 2,000 ms between failures and resets the count on a connection', async () => {
    const { requests } = script([
      failedStatus(1), failedStatus(2), failedStatus(3), failedStatus(4),
      () => streamReply([frame(delta(1))]),
      failedStatus(5), failedStatus(6), failedStatus(7), failedStatus(8),
      () => streamReply([frame(completed(2))]),
    ]);
    const result = followRunEvents(testBackend, 'r', () => {}, new AbortController().signal);
    await vi.advanceTimersByTimeAsync(0);
    const justBefore: number[] = [];
    const justAfter: number[] = [];
    for (const wait of [500, 1000, 1500, 2000]) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      justBefore.push(requests.length);
      await vi.advanceTimersByTimeAsync(1);
      justAfter.push(requests.length);
    }
    // Each attempt came exactly after its delay: one millisecond earlier it had not started.
    expect(justBefore).toEqual([1, 2, 3, 4]);
    // The fifth attempt connects and its stream ends early, so the sixth follows at once.
    expect(justAfter).toEqual([2, 3, 4, 6]);
    await vi.advanceTimersByTimeAsync(5000);
    await expect(result).resolves.toBeUndefined();
    expect(requests).toHaveLength(10);
    expect(cursors(requests).slice(5)).toEqual(['1', '1', '1', '1', '1']);
  });

  it('raises the fifth failure in a row', async () => {
    script([failedStatus(1), failedStatus(2), failedStatus(3), failedStatus(4), failedStatus(5)]);
    const result = followRunEvents(testBackend, 'r', () => {}, new AbortController().signal);
    const settled = expect(result).rejects.toThrow('caído 5');
    await vi.advanceTimersByTimeAsync(5000);
    await settled;
  });

  it('ends quietly when aborted during a wait, without calling the handler again', async () => {
    const { requests } = script([() => streamReply([frame(delta(1))], { fail: new Error('cut') })]);
    const controller = new AbortController();
    const handler = vi.fn();
    const result = followRunEvents(testBackend, 'r', handler, controller.signal);
    await vi.advanceTimersByTimeAsync(100);
    controller.abort();
    await expect(result).resolves.toBeUndefined();
    await vi.advanceTimersByTimeAsync(5000);
    expect(requests).toHaveLength(1);
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('ends quietly when aborted while reading', async () => {
    const controller = new AbortController();
    let stream!: ReturnType<typeof openStream>;
    script([(request) => (stream = openStream(request.signal)).response]);
    const handler = vi.fn();
    const result = followRunEvents(testBackend, 'r', handler, controller.signal);
    await vi.advanceTimersByTimeAsync(0);
    stream.push(frame(delta(1)));
    await vi.advanceTimersByTimeAsync(0);
    controller.abort();
    await expect(result).resolves.toBeUndefined();
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it('moves the cursor on arrival: after a handler failure the rest of that connection is dropped, nothing runs twice', async () => {
    const request = (id: number) => ({ id, type: 'tool.request', tool: { id: `call_${id}`, name: 'replace_text', input: {} } });
    const { requests } = script([
      () => streamReply([frame(delta(1), request(2), delta(3))]),
      () => streamReply([frame(completed(4))]),
    ]);
    const applied: number[] = [];
    const handled: number[] = [];
    const handler = (event: RunEvent) => {
      if (event.type === 'tool.request') {
        applied.push(event.id);
        // The edit is made, then posting its result fails.
        throw new Error('result not posted');
      }
      handled.push(event.id);
    };
    const result = followRunEvents(testBackend, 'r', handler, new AbortController().signal);
    await vi.advanceTimersByTimeAsync(500);
    await result;
    expect(applied).toEqual([2]);
    expect(handled).toEqual([1, 4]);
    expect(cursors(requests)).toEqual(['0', '3']);
  });

  it('completes after the terminal event arrived even when its handler failed', async () => {
    const { requests } = script([() => streamReply([frame(delta(1), completed(2))])]);
    const handler = (event: RunEvent) => {
      if (event.id === 1) throw new Error('handler broke');
    };
    const result = followRunEvents(testBackend, 'r', handler, new AbortController().signal);
    await vi.advanceTimersByTimeAsync(500);
    await expect(result).resolves.toBeUndefined();
    expect(requests).toHaveLength(1);
  });

  it('handles events received before a broken stream, then resumes after them', async () => {
    const { requests } = script([
      () => streamReply([frame(delta(1), delta(2))], { fail: new Error('cut') }),
      () => streamReply([frame(completed(3))]),
    ]);
    const handled: number[] = [];
    const result = followRunEvents(testBackend, 'r', (e) => void handled.push(e.id), new AbortController().signal);
    await vi.advanceTimersByTimeAsync(500);
    await result;
    expect(handled).toEqual([1, 2, 3]);
    expect(cursors(requests)).toEqual(['0', '2']);
  });
});

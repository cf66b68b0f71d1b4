// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { type Chunk, streamReply } from '../testing/fakeFetch';
import { readEventStream } from './eventStream';

async function collect(chunks: Chunk[], fail?: Error): Promise<unknown[]> {
  const events: unknown[] = [];
  await readEventStream(streamReply(chunks, { fail }), (event) => events.push(event));
  return events;
}

const euro = new TextEncoder().encode('data: "€"\n\n');

describe('readEventStream', () => {
  it.each<[string, Chunk[], unknown[]]>([
    ['one event per block', ['data: {"a":1}\n\ndata: {"a":2}\n\n'], [{ a: 1 }, { a: 2 }]],
    ['an event split mid-line over chunks', ['da', 'ta: {"a"', ':1}\n', '\n'], [{ a: 1 }]],
    // "€" is three bytes; the chunk boundary falls inside it.
    ['a character split between chunks', [euro.slice(0, 8), euro.slice(8)], ['€']],
    ['two data lines in one block give two events', ['data: 1\ndata: 2\n\n'], [1, 2]],
    ['other field lines are ignored', ['event: x\nid: 4\nretry: 10\n: keep-alive\ndata: 3\n\n'], [3]],
    ['"data:" without the space is ignored', ['data:5\n\ndata: 6\n\n'], [6]],
    ['CRLF line ends never close a block', ['data: 1\r\n\r\ndata: 2\r\n\r\n'], []],
    ['text after the last blank line is dropped', ['data: 1\n\ndata: 2\n'], [1]],
    ['a blank-line-only stream delivers nothing', ['\n\n\n\n'], []],
  ])('%s', async (_name, chunks, expected) => {
    expect(await collect(chunks)).toEqual(expected);
  });

  it('ends at once for a reply without a body', async () => {
    const events: unknown[] = [];
    await readEventStream(new Response(null, { status: 204 }), (event) => events.push(event));
    expect(events).toEqual([]);
  });

  it('fails on a data line whose JSON is cut short, after delivering earlier events', async () => {
    const events: unknown[] = [];
    const reading = readEventStream(streamReply(['data: 1\n\ndata: {\n\n']), (event) => events.push(event));
    await expect(reading).rejects.toThrow(SyntaxError);
    expect(events).toEqual([1]);
  });

  it.each<[string, AbortSignal | undefined, boolean]>([
    ['propagates a read failure', undefined, true],
    ['returns quietly when the signal is aborted', AbortSignal.abort(), false],
  ])('%s', async (_name, signal, rejects) => {
    const reading = readEventStream(streamReply(['data: 1\n\n'], { fail: new Error('broken') }), () => {}, signal);
    if (rejects) await expect(reading).rejects.toThrow('broken');
    else await expect(reading).resolves.toBeUndefined();
  });

  it('ends with the callback error', async () => {
    const reading = readEventStream(streamReply(['data: 1\n\n']), () => {
      throw new Error('handler');
    });
    await expect(reading).rejects.toThrow('handler');
  });
});

// Reads a streamed reply made of `data: <json>` lines, events separated by blank lines.

const DATA_PREFIX = 'data: ';

/** Wait that ends early, without an error, when the signal aborts. */
export function waitUnlessAborted(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) return resolve();
    const done = () => {
      clearTimeout(timer);
      signal.removeEventListener('abort', done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal.addEventListener('abort', done);
  });
}

/**
 * Calls `onEvent` once per data line, as soon as its block is complete. Only a line feed
 * separates lines, so a carriage return stays part of its line; text after the last blank
 * line is dropped when the stream ends. Read, parse and callback errors propagate unless
 * `signal` has been aborted.
 */
export async function readEventStream(
  response: Response,
  onEvent: (event: unknown) => void,
  signal?: AbortSignal,
): Promise<void> {
  if (!response.body) return;
  const reader = response.body.getReader();
  const decoder = new TextDecoder('utf-8');
  let buffer = '';
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      buffer += decoder.decode(value, { stream: true });
      let end = buffer.indexOf('\n\n');
      while (end !== -1) {
        const block = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        for (const line of block.split('\n')) {
          if (line.startsWith(DATA_PREFIX)) onEvent(JSON.parse(line.slice(DATA_PREFIX.length)));
        }
        end = buffer.indexOf('\n\n');
      }
    }
  } catch (error) {
    // Release the connection; the stream is of no further use.
    reader.cancel().catch(() => undefined);
    if (signal?.aborted) return;
    throw error;
  }
}

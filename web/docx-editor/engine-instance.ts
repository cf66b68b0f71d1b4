// One instance of the engine module: memory hand-over, the host reference table and the
// return area of the calling convention. Every export takes a 16-byte return area first:
// result start, result length, a whole-number value and an error flag; with the flag set
// the result text is the engine's message.

export interface EngineModule {
  HEAPU8: Uint8Array;
  hostRefs?: unknown[];
  [exportName: `_${string}`]: ((...args: number[]) => number | void) | undefined;
}

export const ABSENT_WHOLE = Number.MAX_SAFE_INTEGER;
export const ABSENT_FLAG = 16777215;
const RETURN_AREA_SIZE = 16;
// Slot 0: no value; then the fixed undefined, null, true and false.
const FIXED_REFS = [undefined, undefined, null, true, false];

export class EngineStoppedError extends Error {}

const strictUtf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
const utf8 = new TextEncoder();
// Blink decodes one large buffer several times slower than the same bytes in pieces (a
// 4 MB display list: ~180 ms whole, ~20 ms in 64 KiB pieces), so long texts are streamed.
export const DECODE_PIECE = 65536;

/** Strict UTF-8 decoding (a byte-order mark stays, invalid bytes throw a TypeError). */
export function decodeUtf8(bytes: Uint8Array): string {
  if (bytes.length <= DECODE_PIECE) return strictUtf8.decode(bytes);
  // A decoder of its own: one that threw mid-stream would keep the broken sequence.
  const decoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
  const pieces: string[] = [];
  for (let at = 0; at < bytes.length; at += DECODE_PIECE) {
    const end = Math.min(bytes.length, at + DECODE_PIECE);
    pieces.push(decoder.decode(bytes.subarray(at, end), { stream: end < bytes.length }));
  }
  return pieces.join('');
}

/** What a call returns besides failing. */
export interface RawResult {
  data: number;
  length: number;
  value: number;
}

export class EngineInstance {
  private cachedBuffer: ArrayBufferLike | null = null;
  private cachedView: DataView | null = null;
  private readonly freeSlots: number[] = [];
  stopped: EngineStoppedError | null = null;
  private readonly stopListeners = new Set<(error: EngineStoppedError) => void>();

  constructor(readonly module: EngineModule) {
    module.hostRefs = [...FIXED_REFS];
  }

  get refs(): unknown[] {
    return (this.module.hostRefs ??= [...FIXED_REFS]);
  }

  /** The memory as bytes; views are re-made only after the memory grew. */
  bytes(): Uint8Array {
    return this.module.HEAPU8;
  }

  private view(): DataView {
    const buffer = this.module.HEAPU8.buffer;
    if (this.cachedBuffer !== buffer || !this.cachedView) {
      this.cachedBuffer = buffer;
      this.cachedView = new DataView(buffer);
    }
    return this.cachedView;
  }

  private fn(name: string): (...args: number[]) => number | void {
    const exported = this.module[`_${name}`];
    if (typeof exported !== 'function') throw new Error(`docx-editor: the engine module has no export ${name}`);
    return exported;
  }

  alloc(size: number): number {
    // Addresses above 2 GiB come back from the module as negative 32-bit numbers.
    const ptr = (this.fn('docx_alloc')(size) as number) >>> 0;
    if (!ptr) throw new Error('docx-editor: the engine is out of memory');
    return ptr;
  }

  release(ptr: number): void {
    if (ptr) this.fn('docx_release')(ptr);
  }

  /** Writes a text as UTF-8: the leading ASCII byte by byte, only the rest encoded. */
  writeText(text: string): [number, number] {
    let ptr = this.alloc(text.length);
    let heap = this.bytes();
    let ascii = 0;
    for (; ascii < text.length; ascii++) {
      const code = text.charCodeAt(ascii);
      if (code > 0x7f) break;
      heap[ptr + ascii] = code;
    }
    if (ascii === text.length) return [ptr, ascii];
    const rest = utf8.encode(text.slice(ascii));
    const grown = (this.fn('docx_realloc')(ptr, ascii + rest.length) as number) >>> 0;
    if (!grown) {
      this.release(ptr);
      throw new Error('docx-editor: the engine is out of memory');
    }
    ptr = grown;
    heap = this.bytes();
    heap.set(rest, ptr + ascii);
    return [ptr, ascii + rest.length];
  }

  writeBytes(bytes: Uint8Array): [number, number] {
    const ptr = this.alloc(bytes.length);
    this.bytes().set(bytes, ptr);
    return [ptr, bytes.length];
  }

  /** Decodes and hands back a result text, also when the text is not valid UTF-8. */
  takeText(data: number, length: number): string {
    try {
      return decodeUtf8(this.bytes().subarray(data, data + length));
    } finally {
      this.release(data);
    }
  }

  takeBytes(data: number, length: number): Uint8Array {
    try {
      return this.bytes().slice(data, data + length);
    } finally {
      this.release(data);
    }
  }

  /** A fresh reference slot holding `value`. */
  holdRef(value: unknown): number {
    const refs = this.refs;
    const slot = this.freeSlots.pop() ?? refs.length;
    refs[slot] = value;
    return slot;
  }

  dropRef(slot: number): void {
    if (slot < FIXED_REFS.length) return;
    this.refs[slot] = undefined;
    this.freeSlots.push(slot);
  }

  onStop(listener: (error: EngineStoppedError) => void): () => void {
    this.stopListeners.add(listener);
    return () => this.stopListeners.delete(listener);
  }

  /**
   * Calls an export with the return area in front of `args`. A failure throws the engine's
   * message text; a trap stops the instance for good.
   */
  invoke(name: string, args: number[]): RawResult {
    if (this.stopped) throw this.stopped;
    const exported = this.fn(name);
    const ret = this.alloc(RETURN_AREA_SIZE);
    try {
      try {
        exported(ret, ...args);
      } catch (error) {
        throw this.stop(error);
      }
      const view = this.view();
      const data = view.getUint32(ret, true);
      const length = view.getUint32(ret + 4, true);
      const value = view.getUint32(ret + 8, true);
      const failed = view.getUint32(ret + 12, true);
      if (failed !== 0) throw this.takeText(data, length);
      return { data, length, value };
    } finally {
      if (!this.stopped) this.release(ret);
    }
  }

  private stop(cause: unknown): unknown {
    // Anything but a trap (a host exception rethrown by the glue) is passed on as it is.
    if (!(cause instanceof WebAssembly.RuntimeError) && !/^Aborted\(/.test(String((cause as Error)?.message ?? ''))) {
      return cause;
    }
    const error = new EngineStoppedError(
      `docx-editor: the document engine stopped after an internal fault (${(cause as Error).message}); open the document again`,
      { cause },
    );
    this.stopped = error;
    for (const listener of this.stopListeners) listener(error);
    return error;
  }
}

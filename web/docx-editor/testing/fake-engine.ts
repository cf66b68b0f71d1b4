// A stand-in for the engine module that follows its calling convention: a byte heap that
// grows (detaching old views, like module memory), an allocator that tracks what is live,
// and docxsession_ exports scripted by the test.
import type { EngineModule } from '../engine-instance';

export type FakeExport = (engine: FakeEngine, ...args: number[]) => void;

export class FakeEngine {
  module: EngineModule;
  private next = 64;
  live = new Map<number, number>();
  calls: Array<{ name: string; args: number[] }> = [];

  constructor(exports: Record<string, FakeExport>) {
    const module = { HEAPU8: new Uint8Array(new ArrayBuffer(256)) } as EngineModule;
    module._docx_alloc = (size: number) => this.alloc(size);
    module._docx_realloc = (ptr: number, size: number) => {
      const fresh = this.alloc(size);
      const old = this.live.get(ptr) ?? 0;
      this.module.HEAPU8.copyWithin(fresh, ptr, ptr + Math.min(old, size));
      this.live.delete(ptr);
      return fresh;
    };
    module._docx_release = (ptr: number) => {
      if (!this.live.delete(ptr)) throw new Error(`release of ${ptr}, which is not live`);
    };
    for (const [name, body] of Object.entries(exports)) {
      module[`_${name}`] = (...args: number[]) => {
        this.calls.push({ name, args });
        body(this, ...args);
      };
    }
    this.module = module;
  }

  alloc(size: number): number {
    const ptr = this.next;
    this.next += Math.max(size, 1) + 8;
    if (this.next > this.module.HEAPU8.length) {
      const grown = new Uint8Array(new ArrayBuffer(this.next * 2));
      grown.set(this.module.HEAPU8);
      // The old buffer goes away, as when module memory grows.
      structuredClone(this.module.HEAPU8.buffer, { transfer: [this.module.HEAPU8.buffer as ArrayBuffer] });
      this.module.HEAPU8 = grown;
    }
    this.live.set(ptr, size);
    return ptr;
  }

  /** The bytes of an argument (start, length), freed as the engine does with its inputs. */
  take(ptr: number, length: number): Uint8Array {
    const bytes = this.module.HEAPU8.slice(ptr, ptr + length);
    if (ptr) this.live.delete(ptr);
    return bytes;
  }

  takeText(ptr: number, length: number): string {
    return new TextDecoder().decode(this.take(ptr, length));
  }

  /** Writes a result into the return area. */
  answer(ret: number, result: { bytes?: Uint8Array; text?: string; value?: number; failed?: boolean }): void {
    const bytes = result.bytes ?? (result.text !== undefined ? new TextEncoder().encode(result.text) : null);
    let data = 0;
    if (bytes) {
      data = this.alloc(bytes.length);
      this.module.HEAPU8.set(bytes, data);
    }
    const view = new DataView(this.module.HEAPU8.buffer);
    view.setUint32(ret, data, true);
    view.setUint32(ret + 4, bytes?.length ?? 0, true);
    view.setUint32(ret + 8, result.value ?? 0, true);
    view.setUint32(ret + 12, result.failed ? 1 : 0, true);
  }
}

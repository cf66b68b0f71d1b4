import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { DocxSession } from './docx-session';
import { ABSENT_FLAG, ABSENT_WHOLE, DECODE_PIECE } from './engine-instance';
import { initEngine } from './engine-loader';
import { FakeEngine } from './testing/fake-engine';
import { EMPTY_WASM, factoryFor } from './testing/fake-factory';

// What the fake engine saw of the last call, after the return area and the handle.
let fake: FakeEngine;
let nextResult: { text?: string; bytes?: Uint8Array; value?: number; failed?: boolean } = {};
let seen: { texts: Array<string | null>; measured: unknown[] } = { texts: [], measured: [] };

function scripted(engine: FakeEngine, ret: number): void {
  engine.answer(ret, nextResult);
}

beforeAll(async () => {
  fake = new FakeEngine({
    main_js: () => {},
    docxsession_new: (engine, ret, ptr, length) => {
      const bytes = engine.take(ptr, length);
      if (bytes[0] !== 0x50) engine.answer(ret, { text: 'El archivo no es un paquete .docx válido.', failed: true });
      else engine.answer(ret, { value: 41 });
    },
    docxsession_new_blank: (engine, ret, ptr, length) => {
      seen.texts = [ptr === 0 ? null : engine.takeText(ptr, length)];
      engine.answer(ret, { value: 42 });
    },
    docxsession_free: (engine, ret) => engine.answer(ret, {}),
    docxsession_caret_box: scripted,
    docxsession_hit_test: scripted,
    docxsession_get_raw_text: scripted,
    docxsession_export_bytes: scripted,
    docxsession_can_undo: scripted,
    docxsession_edit: (engine, ret, _handle, _a, _b, _c, _d, textPtr, textLength, selPtr, selLength) => {
      seen.texts = [engine.takeText(textPtr, textLength), selPtr === 0 ? null : engine.takeText(selPtr, selLength)];
      engine.answer(ret, nextResult);
    },
    docxsession_compute_canvas_layout_json: (engine, ret, _handle, _w, _wl, _opacity, slot) => {
      const measure = engine.module.hostRefs?.[slot];
      seen.measured = [];
      if (typeof measure === 'function') {
        try {
          seen.measured.push(measure.call(null, 'Hola', 'Arial', 16, false, false));
        } catch (error) {
          seen.measured.push(error);
        }
      }
      engine.answer(ret, { text: '{"total_pages":1,"pages":[]}' });
    },
  });
  await initEngine(EMPTY_WASM, factoryFor(fake));
});

const DOCX = new Uint8Array([0x50, 0x4b, 0x03, 0x04]);

function lastArgs(): number[] {
  return fake.calls.at(-1)?.args.slice(2) ?? [];
}

describe('DocxSession arguments', () => {
  it.each([
    ['absent page hint and measure', (s: DocxSession) => s.caret_box(3, 9), [3, 9, 0, ABSENT_WHOLE]],
    ['a page hint of 0 is a real page', (s: DocxSession) => s.caret_box(3, 9, null, 0), [3, 9, 0, 0]],
    ['absent header/footer flag', (s: DocxSession) => s.hit_test(2, 10.5, 20.25), [2, 10.5, 20.25, 0, ABSENT_FLAG]],
    ['present flags', (s: DocxSession) => s.hit_test(2, 1, 1, null, true), [2, 1, 1, 0, 1]],
    ['false flag', (s: DocxSession) => s.hit_test(2, 1, 1, undefined, false), [2, 1, 1, 0, 0]],
  ])('%s', (_name, act, expected) => {
    nextResult = { text: 'null' };
    const session = new DocxSession(DOCX);
    expect(act(session)).toBe('null');
    expect(lastArgs()).toEqual(expected);
    expect(fake.live.size).toBe(0);
  });

  it('passes texts as UTF-8 past the ASCII start, and an absent selection as a null text', () => {
    nextResult = { text: '{"paragraph":0,"offset":1}' };
    const session = new DocxSession(DOCX);
    const long = `abc ${'ñandú 😀 '.repeat(50)}`;
    session.edit(0, 0, 0, 0, long, null, true);
    expect(seen.texts).toEqual([long, null]);
    expect(lastArgs().at(-1)).toBe(1);
    session.edit(0, 0, 0, 0, 'x', '{"anchor":{"paragraph":0,"offset":0}}', false);
    expect(seen.texts).toEqual(['x', '{"anchor":{"paragraph":0,"offset":0}}']);
    expect(fake.live.size).toBe(0);
    expect(DocxSession.new_blank().live).toBe(true);
    expect(seen.texts).toEqual([null]);
  });

  it('lends the measure function for the call only', () => {
    const session = new DocxSession(DOCX);
    session.compute_canvas_layout_json(null, 0.2, (text) => text.length * 2, true);
    expect(seen.measured).toEqual([8]);
    const slot = lastArgs()[3]!;
    expect(slot).toBeGreaterThanOrEqual(5);
    expect(fake.module.hostRefs?.[slot]).toBeUndefined();
    expect(fake.module.hostRefs?.slice(0, 5)).toEqual([undefined, undefined, null, true, false]);
  });
});

describe('DocxSession results', () => {
  it('throws the engine message as a plain text and frees it', () => {
    let thrown: unknown;
    try {
      new DocxSession(new Uint8Array([1, 2, 3]));
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBe('El archivo no es un paquete .docx válido.');
    expect(fake.live.size).toBe(0);
  });

  it('keeps a byte-order mark, refuses invalid UTF-8 and frees the result either way', () => {
    const session = new DocxSession(DOCX);
    nextResult = { text: '\uFEFFHola' };
    expect(session.get_raw_text()).toBe('\uFEFFHola');
    nextResult = { bytes: new Uint8Array([0x48, 0xff, 0x61]) };
    expect(() => session.get_raw_text()).toThrow(TypeError);
    expect(fake.live.size).toBe(0);
  });

  it('decodes long results piece by piece with characters split across the pieces', () => {
    const session = new DocxSession(DOCX);
    // After the 3-byte mark: an emoji across the first boundary, an ñ across the second.
    const long = `\uFEFF${'a'.repeat(DECODE_PIECE - 4)}😀${'b'.repeat(DECODE_PIECE - 4)}ñ${'c'.repeat(99)}😀`;
    nextResult = { text: long };
    expect(session.get_raw_text()).toBe(long);
    const broken = new TextEncoder().encode(long);
    broken[DECODE_PIECE + 7] = 0xff;
    nextResult = { bytes: broken };
    expect(() => session.get_raw_text()).toThrow(TypeError);
    const whole = new TextEncoder().encode(long);
    nextResult = { bytes: whole.slice(0, whole.lastIndexOf(0xf0) + 2) }; // ends inside an emoji
    expect(() => session.get_raw_text()).toThrow(TypeError);
    nextResult = { text: long };
    expect(session.get_raw_text()).toBe(long);
    expect(fake.live.size).toBe(0);
  });

  it('returns bytes as a new array and booleans from the value', () => {
    const session = new DocxSession(DOCX);
    nextResult = { bytes: new Uint8Array([0x50, 0x4b, 9]) };
    const bytes = session.export_bytes();
    expect([...bytes]).toEqual([0x50, 0x4b, 9]);
    expect(bytes.buffer).not.toBe(fake.module.HEAPU8.buffer);
    nextResult = { value: 1 };
    expect(session.can_undo()).toBe(true);
    nextResult = { value: 0 };
    expect(session.can_undo()).toBe(false);
  });
});

describe('DocxSession lifecycle', () => {
  it('refuses a call from inside the measure callback without reaching the engine', () => {
    const session = new DocxSession(DOCX);
    const before = fake.calls.length;
    session.compute_canvas_layout_json(null, 0.2, () => session.get_raw_text() as unknown as number);
    const [error] = seen.measured as Error[];
    expect(error?.message).toMatch(/^docx-editor: docxsession_get_raw_text called while the session is busy/);
    expect(fake.calls.length).toBe(before + 1);
  });

  it('releases once on free and refuses calls afterwards', () => {
    const session = new DocxSession(DOCX);
    const frees = () => fake.calls.filter((call) => call.name === 'docxsession_free');
    const before = frees().length;
    session.free();
    session.free();
    expect(frees().length).toBe(before + 1);
    expect(frees().at(-1)?.args.slice(1)).toEqual([41, 0]);
    expect(session.live).toBe(false);
    const count = fake.calls.length;
    expect(() => session.get_raw_text()).toThrow('docx-editor: docxsession_get_raw_text called on a freed session');
    expect(fake.calls.length).toBe(count);
  });
});

describe('finaliser', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('releases a dropped session once, marked as the finaliser, and never one that was freed', async () => {
    const registered: Array<{ target: object; held: unknown }> = [];
    let cleanup: (held: unknown) => void = () => {};
    class RecordingRegistry {
      constructor(callback: (held: unknown) => void) {
        cleanup = callback;
      }
      register(target: object, held: unknown) {
        registered.push({ target, held });
      }
      unregister(target: object) {
        const index = registered.findIndex((entry) => entry.target === target);
        if (index >= 0) registered.splice(index, 1);
      }
    }
    vi.stubGlobal('FinalizationRegistry', RecordingRegistry);
    vi.resetModules();
    const loader = await import('./engine-loader');
    const { DocxSession: Session } = await import('./docx-session');
    await loader.initEngine(EMPTY_WASM, factoryFor(fake));
    const freed = new Session(DOCX);
    new Session(DOCX);
    freed.free();
    expect(registered).toHaveLength(1);
    const before = fake.calls.filter((call) => call.name === 'docxsession_free').length;
    cleanup(registered[0]!.held);
    const frees = fake.calls.filter((call) => call.name === 'docxsession_free');
    expect(frees.length).toBe(before + 1);
    expect(frees.at(-1)?.args.slice(1)).toEqual([41, 1]);
  });
});

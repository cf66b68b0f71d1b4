import { afterEach, describe, expect, it, vi } from 'vitest';
import { initEngine, isEngineReady, toEngineLoadError } from './engine-loader';
import { FakeEngine } from './testing/fake-engine';
import { EMPTY_WASM, factoryFor } from './testing/fake-factory';

const CSP =
  'docx-editor: the page\'s Content-Security-Policy blocks WebAssembly. Add \'wasm-unsafe-eval\' to script-src (see the README, section "Content Security Policy").';
const MISSING = /^docx-editor: docx_engine_bg\.wasm could not be loaded\./;

function fakeEngine(trap = false): FakeEngine {
  return new FakeEngine({
    main_js: () => {},
    docxsession_new_sample: (engine, ret) => {
      if (trap) throw new WebAssembly.RuntimeError('unreachable');
      engine.answer(ret, { value: 7 });
    },
    docxsession_get_raw_text: (engine, ret) => engine.answer(ret, { text: 'Hola' }),
    docxsession_free: (engine, ret) => engine.answer(ret, {}),
  });
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('load errors', () => {
  it.each([
    ["CompileError: WebAssembly.instantiateStreaming(): Refused to compile or instantiate WebAssembly module because 'unsafe-eval' is not an allowed source", CSP],
    ['EvalError: Content Security Policy forbids it', CSP],
    ['CompileError: WebAssembly.instantiate(): expected magic word 00 61 73 6d, found 3c 21 44 4f @+0', MISSING],
    ["failed to fetch Wasm: 404 Not Found fetching 'http://127.0.0.1/x.wasm'", MISSING],
    ['TypeError: Failed to fetch', MISSING],
    ['NetworkError when attempting to fetch resource.', MISSING],
  ])('%s', (message, expected) => {
    const cause = new Error(message);
    const error = toEngineLoadError(cause) as Error;
    if (typeof expected === 'string') expect(error.message).toBe(expected);
    else expect(error.message).toMatch(expected);
    expect(error.cause).toBe(cause);
  });

  it('passes any other failure on unchanged', () => {
    const cause = new RangeError('out of memory');
    expect(toEngineLoadError(cause)).toBe(cause);
  });
});

// These run in order: the loader's state is the page's.
describe('initEngine', () => {
  it('rejects a body that is not the module with the load text and loads again on the next call', async () => {
    const fake = fakeEngine();
    const factory = factoryFor(fake);
    const html = new TextEncoder().encode('<!doctype html><p>not here</p>');
    await expect(initEngine(html, factory)).rejects.toThrow(MISSING);
    expect(isEngineReady()).toBe(false);
    const second = initEngine(EMPTY_WASM, factory);
    expect(initEngine(new Uint8Array(3), factory)).toBe(second);
    await second;
    expect(isEngineReady()).toBe(true);
    expect(factory.made).toBe(2);
    expect(fake.calls.map((call) => call.name)).toContain('main_js');
  });

  it('stops the instance on a trap, reports it, and lets initEngine start a new one', async () => {
    // A fresh loader state for this case: the first test left one loaded.
    vi.resetModules();
    const loader = await import('./engine-loader');
    const { DocxSession: Session } = await import('./docx-session');
    const trapping = fakeEngine(true);
    await loader.initEngine(EMPTY_WASM, factoryFor(trapping));
    const faults: Error[] = [];
    loader.onEngineFault((error) => faults.push(error));
    expect(() => Session.new_sample()).toThrow(/^docx-editor: the document engine stopped/);
    expect(faults).toHaveLength(1);
    // Nothing reaches the stopped instance again, saving included.
    const calls = trapping.calls.length;
    expect(() => Session.new_sample()).toThrow(/^docx-editor: the document engine stopped/);
    expect(trapping.calls.length).toBe(calls);
    expect(loader.isEngineReady()).toBe(false);
    const healthy = fakeEngine();
    const factory = factoryFor(healthy);
    await loader.initEngine(EMPTY_WASM, factory);
    expect(factory.made).toBe(1);
    expect(Session.new_sample().get_raw_text()).toBe('Hola');
  });
});

describe('fetching the module', () => {
  it('turns a 404 into the load text with the status in the cause', async () => {
    vi.resetModules();
    const loader = await import('./engine-loader');
    vi.stubGlobal('fetch', vi.fn(async () => new Response('not found', { status: 404, statusText: 'Not Found' })));
    const error = (await loader.initEngine('http://127.0.0.1:9/engine.wasm', factoryFor(fakeEngine())).catch((e: unknown) => e)) as Error;
    expect(error.message).toMatch(MISSING);
    expect((error.cause as Error).message).toBe("failed to fetch Wasm: 404 Not Found fetching 'http://127.0.0.1:9/engine.wasm'");
  });

  it('compiles from the bytes after one warning when the type is not application/wasm', async () => {
    vi.resetModules();
    const loader = await import('./engine-loader');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(EMPTY_WASM, { status: 200, headers: { 'Content-Type': 'application/octet-stream' } })),
    );
    await loader.initEngine('http://127.0.0.1:9/engine.wasm', factoryFor(fakeEngine()));
    expect(loader.isEngineReady()).toBe(true);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0]?.[0])).toContain('application/wasm');
  });
});

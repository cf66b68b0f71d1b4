// Loads the engine module once per page: fetch, streaming compile (with a byte fallback for
// servers that send another content type), start-up, and the editor's load error texts.
import { EngineInstance, type EngineModule } from './engine-instance';

export type WasmSource = string | URL | Request | ArrayBuffer | ArrayBufferView | WebAssembly.Module;

/** The Emscripten factory of the module; `instantiateWasm` lets the loader compile it. */
export type EngineFactory = (options: {
  instantiateWasm(imports: WebAssembly.Imports, done: (instance: WebAssembly.Instance) => void): object;
}) => Promise<unknown>;

let loading: Promise<void> | null = null;
let instance: EngineInstance | null = null;
let ready = false;
const faultListeners = new Set<(error: Error) => void>();

export function isEngineReady(): boolean {
  return ready;
}

/** The running engine instance; throws when `initEngine` has not finished. */
export function engineInstance(): EngineInstance {
  if (instance?.stopped && !ready) throw instance.stopped;
  if (!instance || !ready) throw new Error('docx-editor: the engine is not loaded; await initEngine() first');
  return instance;
}

/** Called when the engine stops after an internal fault (the editor reports it). */
export function onEngineFault(listener: (error: Error) => void): () => void {
  faultListeners.add(listener);
  return () => faultListeners.delete(listener);
}

const CSP_TEXT =
  'docx-editor: the page\'s Content-Security-Policy blocks WebAssembly. Add \'wasm-unsafe-eval\' to script-src (see the README, section "Content Security Policy").';
const MISSING_TEXT =
  'docx-editor: docx_engine_bg.wasm could not be loaded. Serve the engine file next to the package\'s own script files, or pass its location with the option wasmUrl (see the package documentation, section "Bundlers").';

/** Turns a load failure into the editor's explanation, keeping the failure as the cause. */
export function toEngineLoadError(error: unknown): unknown {
  const message = error instanceof Error ? error.message : String(error);
  if (/content security policy|unsafe-eval|wasm-unsafe-eval/i.test(message)) return new Error(CSP_TEXT, { cause: error });
  if (/magic word|expected magic|failed to fetch|networkerror|404/i.test(message)) {
    return new Error(MISSING_TEXT, { cause: error });
  }
  return error;
}

function isFetchable(source: WasmSource): source is string | URL | Request {
  return typeof source === 'string' || source instanceof URL || (typeof Request !== 'undefined' && source instanceof Request);
}

async function instantiateFrom(source: WasmSource, imports: WebAssembly.Imports): Promise<WebAssembly.Instance> {
  if (source instanceof WebAssembly.Module) return WebAssembly.instantiate(source, imports);
  if (!isFetchable(source)) {
    const bytes = ArrayBuffer.isView(source)
      ? new Uint8Array(source.buffer, source.byteOffset, source.byteLength)
      : new Uint8Array(source);
    return (await WebAssembly.instantiate(bytes as BufferSource, imports)).instance;
  }
  const response = await fetch(source);
  if (!response.ok) {
    const url = response.url || (source instanceof Request ? source.url : String(source));
    throw new Error(`failed to fetch Wasm: ${response.status} ${response.statusText} fetching '${url}'`);
  }
  if (typeof WebAssembly.instantiateStreaming !== 'function') {
    return (await WebAssembly.instantiate(await response.arrayBuffer(), imports)).instance;
  }
  const copy = response.clone();
  try {
    return (await WebAssembly.instantiateStreaming(response, imports)).instance;
  } catch (error) {
    const type = response.headers.get('Content-Type');
    if (['basic', 'cors', 'default'].includes(response.type) && type !== 'application/wasm') {
      console.warn(
        'docx-editor: the server does not send docx_engine_bg.wasm with the type application/wasm; compiling it from its bytes, which is slower. Streaming failed with:',
        error,
      );
      return (await WebAssembly.instantiate(await copy.arrayBuffer(), imports)).instance;
    }
    throw error;
  }
}

async function defaultSource(): Promise<{ factory: EngineFactory; url: string }> {
  const { createDocxEngine, engineWasmUrl } = await import('./engine-module');
  return { factory: createDocxEngine as unknown as EngineFactory, url: engineWasmUrl };
}

async function load(wasmUrl: WasmSource | undefined, factory: EngineFactory | undefined): Promise<void> {
  let make = factory;
  let source = wasmUrl;
  if (!make || source === undefined) {
    const found = await defaultSource();
    make ??= found.factory;
    source ??= new URL(found.url, import.meta.url).href;
  }
  const from = source;
  const module = (await new Promise<unknown>((resolve, reject) => {
    make({
      instantiateWasm(imports, done) {
        instantiateFrom(from, imports).then((made) => done(made), reject);
        return {};
      },
    }).then(resolve, reject);
  })) as EngineModule;
  const engine = new EngineInstance(module);
  const start = module._main_js;
  if (typeof start === 'function') start();
  engine.onStop((error) => {
    // A trapped instance is never used again; the next initEngine starts a new one.
    if (instance === engine) {
      loading = null;
      ready = false;
    }
    for (const listener of faultListeners) listener(error);
  });
  instance = engine;
  ready = true;
}

/**
 * Loads the engine once per page. Later calls return the same promise (their argument is
 * ignored) until a load fails or the engine stops after a fault; then a call loads again.
 * `factory` replaces the module's own glue (tests).
 */
export function initEngine(wasmUrl?: WasmSource, factory?: EngineFactory): Promise<void> {
  if (loading) return loading;
  const attempt = load(wasmUrl, factory).catch((error: unknown) => {
    if (loading === attempt) loading = null;
    throw toEngineLoadError(error);
  });
  loading = attempt;
  return attempt;
}

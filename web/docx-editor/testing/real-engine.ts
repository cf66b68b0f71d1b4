// The engine module of a WebAssembly build (QUILLORY_BUILD_WASM, else build/wasm) for tests
// that run the editor over the real engine in node.
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { initEngine, type EngineFactory } from '../engine-loader';

const buildDir = process.env.QUILLORY_BUILD_WASM ?? path.resolve(__dirname, '../../../build/wasm');
const moduleDir = path.join(buildDir, 'engine/wasm');
const wasmFile = path.join(moduleDir, 'docx_engine_bg.wasm');
const wasm = existsSync(wasmFile) ? readFileSync(wasmFile) : null;

/** Whether the build exists and exports the named function (older builds lack newer ones). */
export function engineExports(name: string): boolean {
  return wasm !== null && wasm.includes(Buffer.from(name));
}

/** Compiles the module from its .wasm and makes it the editor's engine. */
export async function loadRealEngine(): Promise<void> {
  const glue = (await import(/* @vite-ignore */ pathToFileURL(path.join(moduleDir, 'docx_engine_bg.mjs')).href)) as {
    default: EngineFactory;
  };
  await initEngine(new Uint8Array(wasm!), glue.default);
}

// The engine's WebAssembly module as the build produced it: the Emscripten factory and
// the content-hashed location of its .wasm among the page's assets.
import createDocxEngine from '@engine/docx_engine_bg.mjs';
import engineWasmUrl from '@engine/docx_engine_bg.wasm?url';

export { createDocxEngine, engineWasmUrl };

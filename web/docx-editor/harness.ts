// Test and inspection page for the editor: loads the engine module and reports.
import { createDocxEngine, engineWasmUrl } from './engine-module';

const status = document.getElementById('status');

async function start(): Promise<void> {
  await createDocxEngine({
    instantiateWasm: (imports, done) => {
      WebAssembly.instantiateStreaming(fetch(engineWasmUrl), imports).then(
        (result) => done(result.instance),
        (error: unknown) => {
          if (status) status.textContent = `error: ${String(error)}`;
        },
      );
      return {};
    },
  });
  if (status) status.textContent = 'motor listo';
}

start().catch((error: unknown) => {
  if (status) status.textContent = `error: ${String(error)}`;
});

import { defineConfig } from 'vite';
import path from 'node:path';

const engineDir = process.env.QUILLORY_BUILD_WASM
  ? path.join(process.env.QUILLORY_BUILD_WASM, 'engine/wasm')
  : path.resolve(__dirname, '../build/wasm/engine/wasm');

// `vite build` makes the application the shell embeds (dist/); `vite build --mode harness`
// makes the editor's test page apart (dist-harness/), so nothing of it ships.
export default defineConfig(({ mode }) => {
  const harness = mode === 'harness';
  return {
    root: __dirname,
    base: './',
    resolve: { alias: { '@engine': engineDir } },
    esbuild: { jsx: 'automatic' },
    server: { fs: { allow: [__dirname, engineDir] } },
    build: {
      outDir: harness ? 'dist-harness' : 'dist',
      emptyOutDir: true,
      target: 'es2022',
      rollupOptions: {
        input: harness ? path.resolve(__dirname, 'docx-editor/harness.html') : path.resolve(__dirname, 'index.html'),
      },
    },
    test: {
      environment: 'jsdom',
      include: ['{app,docx-editor,documents,assistant}/**/*.test.{ts,tsx}'],
      // The suites that run the real engine module take seconds each on a busy machine.
      testTimeout: 30_000,
    },
  };
});

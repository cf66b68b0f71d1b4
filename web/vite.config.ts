import { defineConfig } from 'vite';
import path from 'node:path';

const engineDir = process.env.QUILLORY_BUILD_WASM
  ? path.join(process.env.QUILLORY_BUILD_WASM, 'engine/wasm')
  : path.resolve(__dirname, '../build/wasm/engine/wasm');

export default defineConfig({
  root: __dirname,
  base: './',
  resolve: { alias: { '@engine': engineDir } },
  esbuild: { jsx: 'automatic' },
  server: { fs: { allow: [__dirname, engineDir] } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    rollupOptions: {
      input: {
        index: path.resolve(__dirname, 'index.html'),
        harness: path.resolve(__dirname, 'docx-editor/harness.html'),
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['{app,docx-editor,documents,assistant}/**/*.test.{ts,tsx}'],
  },
});

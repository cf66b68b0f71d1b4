// The desktop test host (a window of a private X display with the shell's own web view and
// rendering settings) showing the editor's harness page with a page script of a test.
import { after, before } from 'node:test';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir } from '../scripts/lib/paths.mjs';
import { distDir } from './editor-harness-lib.mjs';
import { reportRoute, serveFolder } from './lib/static-server.mjs';
import { startDisplay } from './shell-harness.mjs';

export const hostPath = path.join(buildDir('native'), 'shell', 'quillory_webview_host');
export const hostReady = existsSync(hostPath) && existsSync(path.join(distDir, 'docx-editor', 'harness.html'));
/** The host window's title, for captures. */
export const HOST_WINDOW_TITLE = 'Quillory editor benchmark';

/** A private X display and a scratch folder for the tests of this file, while they run. */
export function useDesktopHost(prefix) {
  const context = { display: null, folder: null, stop: null };
  before(async () => {
    if (!hostReady) return;
    const display = await startDisplay();
    Object.assign(context, { display: display.display, stop: display.stop });
    context.folder = mkdtempSync(path.join(tmpdir(), prefix));
  });
  after(() => {
    context.stop?.();
    if (context.folder) rmSync(context.folder, { recursive: true, force: true });
  });
  return context;
}

/**
 * Opens the harness page with `query`, runs `pageScript` (an async function) in it at
 * document start and resolves with what it returns ({ error } when it throws).
 * `routes(request, response, url)` may answer other requests of the page first (it returns
 * true when it did).
 */
export async function runInHost(context, { query, pageScript, env = {}, routes = null, timeoutMs = 90000 }) {
  const { handle, report: reported } = reportRoute('/report');
  const server = await serveFolder(distDir, (request, response, url) => routes?.(request, response, url) || handle(request, response, url));
  const script = path.join(context.folder, 'page.js');
  writeFileSync(
    script,
    `(async () => {
      if (window.top !== window) return;
      let report;
      try {
        report = await (${pageScript})();
      } catch (error) {
        report = { error: String(error) };
      }
      await fetch('/report', { method: 'POST', body: JSON.stringify(report) });
    })();`,
  );
  const hostEnv = { ...process.env, DISPLAY: context.display, ASAN_OPTIONS: 'detect_leaks=0', ...env };
  delete hostEnv.WAYLAND_DISPLAY;
  const host = spawn(hostPath, [`${server.url}/docx-editor/harness.html?${query}`, script], {
    env: hostEnv,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  host.stdout.on('data', (chunk) => (output += chunk));
  host.stderr.on('data', (chunk) => (output += chunk));
  const ended = new Promise((resolve) => host.once('exit', resolve));
  let timer;
  try {
    return await Promise.race([
      reported,
      ended.then((code) => {
        throw new Error(`the host ended (${code}):\n${output}`);
      }),
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`no report in ${timeoutMs / 1000} s:\n${output}`)), timeoutMs);
      }),
    ]);
  } finally {
    clearTimeout(timer);
    host.kill('SIGTERM');
    await ended;
    await server.close();
  }
}

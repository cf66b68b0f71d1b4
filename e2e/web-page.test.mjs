// The built web interface in headless Chromium: the React page renders and the
// engine module produced by the WebAssembly build loads in the browser.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { repoRoot } from '../scripts/lib/paths.mjs';
import { serveFolder } from './lib/static-server.mjs';
import { launchBrowser } from './lib/browser.mjs';

let server;
let browser;

before(async () => {
  server = await serveFolder(path.join(repoRoot, 'web', 'dist'));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test('the application page renders its React frame', async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${server.url}/index.html`);
  await page.waitForSelector('.app-root h1');
  assert.equal(await page.textContent('.app-root h1'), 'Quillory');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the editor harness loads the engine module', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/docx-editor/harness.html`);
  await page.waitForFunction(() => document.getElementById('status')?.textContent !== 'cargando');
  assert.equal(await page.textContent('#status'), 'motor listo');
  await page.close();
});

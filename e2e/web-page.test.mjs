// The built web interface in headless Chromium: the React page renders, the engine module
// produced by the WebAssembly build loads in the editor's test page, and that page (built
// apart) is no part of the application build the shell embeds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { repoRoot } from '../scripts/lib/paths.mjs';
import { serveFolder } from './lib/static-server.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { distDir } from './editor-harness-lib.mjs';

const appDist = path.join(repoRoot, 'web', 'dist');
let server;
let harnessServer;
let browser;

before(async () => {
  server = await serveFolder(appDist);
  harnessServer = await serveFolder(distDir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await harnessServer?.close();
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
  await page.goto(`${harnessServer.url}/docx-editor/harness.html`);
  await page.waitForFunction(() => document.getElementById('status')?.textContent !== 'cargando');
  assert.equal(await page.textContent('#status'), 'motor listo');
  await page.close();
});

test('the application build holds the application page alone, none of the harness', () => {
  const files = readdirSync(appDist, { recursive: true }).map(String);
  assert.ok(files.includes('index.html'));
  assert.deepEqual(files.filter((file) => /harness/i.test(file)), []);
  assert.deepEqual(files.filter((file) => file.endsWith('.html')), ['index.html']);
});

// Shared set-up of the editor's browser runs: the built harness on a loopback server,
// fixture documents served under /fixtures/, and per-page canvas screenshots.
import path from 'node:path';
import { mkdir, writeFile } from 'node:fs/promises';
import { repoRoot } from '../scripts/lib/paths.mjs';
import { serveFolder } from './lib/static-server.mjs';
import { launchBrowser } from './lib/browser.mjs';

// The harness is built apart from the application (vite build --mode harness).
export const distDir = process.env.QUILLORY_WEB_HARNESS ?? path.join(repoRoot, 'web', 'dist-harness');
export const artifactsDir = path.join(repoRoot, 'build', 'test-artifacts', 'editor');

export async function startHarness() {
  const server = await serveFolder(distDir);
  const browser = await launchBrowser();
  return {
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

/** Opens the harness page (with optional query) and serves `documents` under /fixtures/. */
export async function openHarness(browser, server, { query = '', documents = {}, viewport } = {}) {
  const page = await browser.newPage(viewport ? { viewport } : undefined);
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.route('**/fixtures/*.docx', (route) => {
    const name = decodeURIComponent(new URL(route.request().url()).pathname.split('/').pop().replace(/\.docx$/, ''));
    const body = documents[name];
    return body ? route.fulfill({ status: 200, body, contentType: 'application/octet-stream' }) : route.fulfill({ status: 404 });
  });
  await page.goto(`${server.url}/docx-editor/harness.html${query}`);
  await page.waitForFunction(() => document.getElementById('status')?.textContent !== 'cargando');
  return { page, errors };
}

/** Whether the engine in this build lays pages out (older builds answer "not available"). */
export async function engineLaysOut(page) {
  return page.evaluate(() => {
    try {
      const session = window.harness.openSample();
      return window.harness.renderer.lastDisplayList !== null && session >= 0;
    } catch {
      return false;
    } finally {
      window.harness.close();
    }
  });
}

/** Waits until the faces have loaded and no relayout has happened for a while. */
export async function settle(page) {
  await page.evaluate(async () => {
    await document.fonts.ready;
    let seen = -1;
    while (seen !== window.harness.renders) {
      seen = window.harness.renders;
      await new Promise((resolve) => setTimeout(resolve, 400));
    }
  });
}

/** Scrolls every page into view, waits until it is painted and saves its canvas as PNG. */
export async function saveCanvases(page, name) {
  await mkdir(artifactsDir, { recursive: true });
  await settle(page);
  const count = await page.evaluate(() => document.querySelectorAll('canvas.docx-editor-canvas').length);
  const inked = [];
  for (let number = 1; number <= count; number++) {
    const selector = `canvas.docx-editor-canvas[data-page-num="${number}"]`;
    await page.locator(selector).scrollIntoViewIfNeeded();
    await page.waitForFunction((sel) => (document.querySelector(sel)?.width ?? 0) > 0, selector);
    await page.evaluate(() => document.fonts.ready);
    const dataUrl = await page.evaluate((sel) => document.querySelector(sel).toDataURL('image/png'), selector);
    await writeFile(path.join(artifactsDir, `${name}-page-${number}.png`), Buffer.from(dataUrl.split(',')[1], 'base64'));
    inked.push(
      await page.evaluate((sel) => {
        const canvas = document.querySelector(sel);
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let dark = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i] < 128 && data[i + 1] < 128 && data[i + 2] < 128) dark++;
        return dark;
      }, selector),
    );
  }
  return inked;
}

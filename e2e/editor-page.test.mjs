// The editor harness in headless Chromium: engine load errors, the metric-compatible faces,
// documents painted page by page (screenshots under build/test-artifacts/editor/) and
// incremental re-rendering.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { engineLaysOut, openHarness, saveCanvases, settle, startHarness } from './editor-harness-lib.mjs';
import { fixtureDocuments } from './editor-docx-fixtures.mjs';

const CSP_TEXT =
  'docx-editor: the page\'s Content-Security-Policy blocks WebAssembly. Add \'wasm-unsafe-eval\' to script-src (see the README, section "Content Security Policy").';
const MISSING_TEXT =
  'docx-editor: docx_engine_bg.wasm could not be loaded. Serve the engine file next to the package\'s own script files, or pass its location with the option wasmUrl (see the package documentation, section "Bundlers").';

let harness;
let laysOut = false;

before(async () => {
  harness = await startHarness();
  const { page } = await openHarness(harness.browser, harness.server);
  laysOut = await engineLaysOut(page);
  await page.close();
});

after(async () => {
  await harness?.close();
});

test('engine load failures give the exact load texts', async () => {
  const cases = [
    ['a missing module file', '?wasm=./no-such-engine.wasm', null, MISSING_TEXT],
    ['an HTML page instead of the module', '?wasm=./harness.html', null, MISSING_TEXT],
    ['a policy without wasm-unsafe-eval', '', "script-src 'self'", CSP_TEXT],
  ];
  for (const [name, query, policy, expected] of cases) {
    const page = await harness.browser.newPage();
    page.on('console', () => {});
    if (policy) {
      await page.route('**/harness.html*', async (route) => {
        const response = await route.fetch();
        await route.fulfill({ response, headers: { ...response.headers(), 'content-security-policy': policy } });
      });
    }
    await page.goto(`${harness.server.url}/docx-editor/harness.html${query}`);
    await page.waitForFunction(() => document.getElementById('status')?.textContent !== 'cargando');
    assert.equal(await page.textContent('#status'), `error: ${expected}`, name);
    await page.close();
  }
});

test('the editor declares the forty faces and paints common document families in their stand-ins', async () => {
  const { page, errors } = await openHarness(harness.browser, harness.server);
  const result = await page.evaluate(async () => {
    const { canvasFont, isSubstitutedFont, measureTextWidth } = window.harness.text;
    await Promise.all(['Tinos', 'Arimo', 'Cousine', 'Caladea', 'Carlito'].map((family) => document.fonts.load(`16px "${family}"`)));
    // The first question starts the comparison faces loading; the answer after that is final.
    for (const family of ['Times New Roman', 'Arial', 'Courier New', 'Cambria']) isSubstitutedFont(family);
    await document.fonts.ready;
    await new Promise((resolve) => setTimeout(resolve, 50));
    const faces = [...document.fonts]
      .filter((face) => !face.family.includes('docx-editor-local-'))
      .map((face) => `${face.family.replace(/"/g, '')} ${face.style} ${face.weight}`);
    const probe = document.createElement('canvas').getContext('2d');
    probe.fontKerning = 'none';
    probe.textRendering = 'optimizeSpeed';
    const widthIn = (font) => {
      probe.font = font;
      return probe.measureText('Contrato de prestación').width;
    };
    const rows = {};
    for (const [family, standIn] of [
      ['Times New Roman', 'Tinos'],
      ['Arial', 'Arimo'],
      ['Courier New', 'Cousine'],
      ['Cambria', 'Caladea'],
      ['Calibri', 'Carlito'],
    ]) {
      rows[family] = {
        font: canvasFont('400', 'normal', 16, family),
        substituted: isSubstitutedFont(family),
        width: measureTextWidth('Contrato de prestación', family, 16, false, false),
        standInWidth: widthIn(`16px "${standIn}"`),
      };
    }
    return {
      faces,
      rows,
      installed: { substituted: isSubstitutedFont('DejaVu Sans'), font: canvasFont('400', 'normal', 16, 'DejaVu Sans') },
      engineList: canvasFont('700', 'italic', 20, "Tinos, 'Times New Roman', Georgia, serif"), tinos: isSubstitutedFont('Tinos') };
  });
  assert.equal(result.faces.length, 40);
  assert.equal(new Set(result.faces).size, 20, 'each family, style and weight twice (Latin and extended Latin)');
  for (const [family, row] of Object.entries(result.rows)) {
    assert.equal(row.substituted, true, `${family} is not on this machine`);
    assert.ok(Math.abs(row.width - row.standInWidth) < 0.01, `${family} measures like its stand-in: ${JSON.stringify(row)}`);
  }
  assert.equal(result.rows['Times New Roman'].font, '16px "Tinos", "Times New Roman", Georgia, serif');
  assert.equal(result.engineList, 'italic 700 20px "Tinos", "Times New Roman", "Georgia", serif');
  assert.equal(result.tinos, false);
  // A family the machine has is its own first choice.
  assert.deepEqual(result.installed, { substituted: false, font: '16px "DejaVu Sans", "Carlito", "Arimo", sans-serif' });
  assert.deepEqual(errors, []);
  await page.close();
});

test('the sample and the fixture documents paint every page', { skip: false }, async (t) => {
  if (!laysOut) return t.skip('this engine build does not lay pages out yet');
  const documents = fixtureDocuments();
  const { page, errors } = await openHarness(harness.browser, harness.server, { documents });
  await page.evaluate(() => window.harness.openSample());
  const sampleInk = await saveCanvases(page, 'sample');
  assert.ok(sampleInk.length >= 1);
  assert.ok(sampleInk.every((dark) => dark > 100), `every sample page has text: ${sampleInk}`);
  for (const name of Object.keys(documents)) {
    await page.evaluate((url) => window.harness.openUrl(url), `/fixtures/${name}.docx`);
    const ink = await saveCanvases(page, name);
    assert.ok(ink.length >= 1, name);
    assert.ok(ink.every((dark) => dark > 50), `${name}: ${ink}`);
  }
  const messages = await page.evaluate(() => window.harness.messages);
  assert.deepEqual(messages, []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a re-render without changes keeps every card, and an edit paints over only the changed page', async (t) => {
  if (!laysOut) return t.skip('this engine build does not lay pages out yet');
  const { page } = await openHarness(harness.browser, harness.server, { documents: fixtureDocuments() });
  await page.evaluate((url) => window.harness.openUrl(url), '/fixtures/memo-cambria.docx');
  await settle(page);
  // Each canvas is marked; a canvas whose 2D context is asked for is being painted.
  const watch = () =>
    page.evaluate(() => {
      window.paintedCanvases = new Set();
      window.originalGetContext ??= HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (...args) {
        window.paintedCanvases.add(this);
        return window.originalGetContext.apply(this, args);
      };
    });
  const mark = () =>
    page.evaluate(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)));
      const canvases = [...document.querySelectorAll('canvas.docx-editor-canvas')];
      const marks = canvases.map((canvas) =>
        canvas.dataset.mark === undefined ? 'new' : window.paintedCanvases?.has(canvas) ? `painted-${canvas.dataset.mark}` : canvas.dataset.mark,
      );
      canvases.forEach((canvas, index) => (canvas.dataset.mark = `kept-${index + 1}`));
      return marks;
    });
  const first = await mark();
  assert.ok(first.length >= 2, 'the memo has a page break');
  await watch();
  await page.evaluate(() => window.harness.render(false));
  assert.deepEqual(await mark(), first.map((_, index) => `kept-${index + 1}`));
  await watch();
  const edited = await page.evaluate(() => {
    const paragraphs = JSON.parse(window.harness.session.get_paragraphs_json());
    const last = paragraphs.length - 1;
    try {
      window.harness.session.edit(last, 0, last, 1, 'X', null, false);
    } catch (error) {
      return String(error);
    }
    window.harness.render(false);
    return true;
  });
  if (edited !== true) return t.skip(`this engine build does not edit yet: ${edited}`);
  const after = await mark();
  const lastPage = first.length - 1;
  assert.deepEqual(after.slice(0, lastPage), first.slice(0, lastPage).map((_, index) => `kept-${index + 1}`));
  assert.equal(after[lastPage], `painted-kept-${lastPage + 1}`);
  await page.close();
});

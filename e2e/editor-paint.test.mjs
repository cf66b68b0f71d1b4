// The painter in headless Chromium over display lists written here (every item kind),
// independent of the engine's layout: real canvases, real faces, screenshots under
// build/test-artifacts/editor/, incremental card reuse and bounded canvas memory.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openHarness, saveCanvases, startHarness } from './editor-harness-lib.mjs';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

const PNG_DOT =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR42mNk+M9Qz8DAwMDAwMAAABQmAv+8uqlyAAAAAElFTkSuQmCC';

function displayPage(number, { width = 816, height = 1056, marker = '' } = {}) {
  const run = (text, extra = {}) => ({ text, bold: false, italic: false, underline: false, color: '#000000', font_size: null, font_family: null, ...extra });
  return {
    page_number: number,
    width,
    height,
    bg_color: number === 2 ? 'FFF8E1' : '#FFFFFF',
    items: [
      { type: 'watermark', text: 'BORRADOR', x: width / 2, y: height / 2, rotation_deg: -30, opacity: 0.2, font_size: 73.44, color: '#64748B' },
      { type: 'image', data_url: PNG_DOT, x: 600, y: 96, width: 120, height: 120, opacity: 1, is_background: false, anchored: true },
      { type: 'shape', x: 96, y: 700, width: 200, height: 100, geometry: 'ellipse', fill: '#DBEAFE', stroke: '#1D4ED8', stroke_width: 2 },
      { type: 'shape', x: 320, y: 700, width: 200, height: 100, geometry: 'roundRect', fill: 'not a colour', stroke: '000000', stroke_width: 1 },
      { type: 'line', x1: 96, y1: 260, x2: 720, y2: 260, color: '#CBD5E1', line_width: 1 },
      {
        type: 'text', text: `Página ${number}${marker}`, x: 96, y: 120, width: 300, height: 30, font_size: 26.67,
        font_family: "Tinos, 'Times New Roman', Georgia, serif", font_weight: '700', font_style: 'normal', color: '#000000', align: 'left',
        paragraph_index: number * 10, runs: [run(`Página ${number}${marker}`, { bold: true, font_size: 26.67 })], line: { top: 96, left: 96, right: 720, space_extra: 0 },
      },
      {
        type: 'text', text: 'Contrato de prestación de servicios con texto justificado', x: 96, y: 300, width: 500, height: 20,
        font_size: 16, font_family: 'Arimo, Arial, Helvetica, sans-serif', font_weight: '400', font_style: 'normal', color: '#000000', align: 'both',
        paragraph_index: number * 10 + 1,
        runs: [run('Contrato de prestación '), run('de servicios', { italic: true, underline: true, color: 'C00000' }), run('\t', { width: 48 }), run('con texto justificado', { font_family: 'Courier New' })],
        line: { top: 284, left: 96, right: 720, space_extra: 3 },
      },
      { type: 'table_cell', x: 96, y: 400, width: 200, height: 40, bg_color: 'D9E2F3', font_family: 'Calibri', font_weight: '700', borders: { top: { val: 'double', color: '000000', sz_px: 2 }, bottom: { val: 'dashed', color: '1F2937', sz_px: 1 }, left: null, right: null } },
      { type: 'table_cell', x: 296, y: 400, width: 200, height: 40, bg_color: null, font_family: 'Calibri', font_weight: '400', borders: { top: null, bottom: null, left: null, right: null } },
      { type: 'text', text: 'Celda', x: 104, y: 425, font_size: 14.67, font_family: 'Calibri', color: '#000000', runs: [run('Celda', { bold: true })], line: { top: 408, left: 104, right: 288, space_extra: 0 } },
    ],
  };
}

// Installs a session stand-in whose display list the test controls and renders in full.
async function showLists(pageHandle, pages, zoom = 1) {
  await pageHandle.evaluate(
    ({ pages: list, zoom: z }) => {
      const state = { pages: list, changed: null, calls: 0 };
      window.fakeLayout = state;
      const session = {
        compute_canvas_layout_json(_w, _o, _m, incremental) {
          state.calls += 1;
          const pagesOut = state.pages.map((p) => (incremental && state.changed && !state.changed.includes(p.page_number) ? { page_number: p.page_number, unchanged: true } : p));
          return JSON.stringify({ total_pages: state.pages.length, page_width: 816, page_height: 1056, pages: pagesOut });
        },
        get_document_elements_json: () => '[]',
        header_footer_paragraphs_json: () => '[]',
        reset_measurements() {},
      };
      window.harness.renderer.zoom = z;
      window.harness.renderer.setSession(session);
      window.harness.render(true);
    },
    { pages, zoom },
  );
}

test('every item kind paints on real canvases, page by page', async () => {
  const { page, errors } = await openHarness(harness.browser, harness.server);
  await showLists(page, [displayPage(1), displayPage(2), displayPage(3)]);
  const ink = await saveCanvases(page, 'synthetic');
  assert.equal(ink.length, 3);
  assert.ok(ink.every((dark) => dark > 200), `text and borders are drawn: ${ink}`);
  const pixel = await page.evaluate(() => {
    const canvas = document.querySelector('canvas[data-page-num="2"]');
    const ctx = canvas.getContext('2d');
    const ratio = canvas.width / 816;
    return [...ctx.getImageData(Math.round(790 * ratio), Math.round(1040 * ratio), 1, 1).data];
  });
  assert.deepEqual(pixel.slice(0, 3), [0xff, 0xf8, 0xe1], 'the page background colour without "#"');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a re-render paints over only the pages the layout reports as changed, in the cards they already have', async () => {
  const { page } = await openHarness(harness.browser, harness.server);
  const pages = Array.from({ length: 10 }, (_, i) => displayPage(i + 1));
  await showLists(page, pages);
  // Faces arriving after the first paint lay the pages out once more; wait for quiet.
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(400);
  const marks = await page.evaluate(() => {
    const canvases = () => [...document.querySelectorAll('canvas.docx-editor-canvas')];
    const before = canvases();
    // A canvas whose 2D context is asked for is being painted (painting starts at once).
    const painted = new Set();
    const original = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (...args) {
      painted.add(this);
      return original.apply(this, args);
    };
    window.fakeLayout.pages[2] = { ...window.fakeLayout.pages[2], bg_color: '#EEEEEE' };
    window.fakeLayout.changed = [3];
    window.harness.render(false);
    HTMLCanvasElement.prototype.getContext = original;
    return canvases().map((canvas, index) => {
      if (canvas !== before[index]) return 'new';
      if (painted.has(canvas)) return 'painted over';
      return canvas.width > 0 ? 'kept' : 'kept, not painted';
    });
  });
  // No card is replaced; the changed page is painted over if it was painted at all.
  assert.ok(!marks.includes('new'), marks.join());
  assert.ok(['painted over', 'kept, not painted'].includes(marks[2]), marks.join());
  assert.deepEqual(marks.filter((mark, index) => index !== 2 && mark === 'painted over'), []);
  await page.close();
});

test('canvas memory stays bounded: far pages hold no pixels and no side passes the limit', async () => {
  const context = await harness.browser.newContext({ deviceScaleFactor: 2, viewport: { width: 1200, height: 800 } });
  const pageHandle = await context.newPage();
  await pageHandle.goto(`${harness.server.url}/docx-editor/harness.html`);
  await pageHandle.waitForFunction(() => document.getElementById('status')?.textContent !== 'cargando');
  await showLists(pageHandle, Array.from({ length: 40 }, (_, i) => displayPage(i + 1)));
  // Faces arriving after the first paint lay the pages out once more; wait for quiet.
  await pageHandle.evaluate(() => document.fonts.ready);
  await pageHandle.waitForTimeout(400);
  await pageHandle.waitForFunction(() => document.querySelector('canvas[data-page-num="1"]').width === 1632);
  const painted = () => pageHandle.evaluate(() => [...document.querySelectorAll('canvas.docx-editor-canvas')].filter((c) => c.width > 0).map((c) => Number(c.dataset.pageNum)));
  const atTop = await painted();
  assert.ok(atTop.includes(1) && atTop.length < 10, `only pages near the top are painted: ${atTop}`);
  await pageHandle.locator('canvas[data-page-num="40"]').scrollIntoViewIfNeeded();
  await pageHandle.waitForFunction(() => document.querySelector('canvas[data-page-num="40"]').width > 0);
  await pageHandle.waitForFunction(() => document.querySelector('canvas[data-page-num="1"]').width === 0);
  // A huge page at the largest zoom: the pixel size gives way, the CSS size does not.
  await showLists(pageHandle, [displayPage(1, { width: 20000, height: 30000 })], 3);
  await pageHandle.waitForFunction(() => document.querySelector('canvas[data-page-num="1"]')?.width > 0);
  const size = await pageHandle.evaluate(() => {
    const canvas = document.querySelector('canvas[data-page-num="1"]');
    return { width: canvas.width, height: canvas.height, css: canvas.style.width };
  });
  assert.ok(size.width <= 16384 && size.height <= 16384 && size.width * size.height <= 8192 * 8192 * 1.001, JSON.stringify(size));
  assert.equal(size.css, '60000px');
  await context.close();
});

test('a page painted over around a changed line has the pixels of a page painted whole', async () => {
  const { page, errors } = await openHarness(harness.browser, harness.server);
  await showLists(page, [displayPage(1)]);
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(400);
  const pixels = () => page.evaluate(() => document.querySelector('canvas[data-page-num="1"]').toDataURL());
  const retyped = await page.evaluate(() => {
    const first = window.fakeLayout.pages[0];
    // The justified line gets longer words, under the watermark and beside the picture.
    const items = first.items.map((item) =>
      item.type === 'text' && item.runs?.length === 4
        ? { ...item, runs: [{ ...item.runs[0], text: 'Contratos de prestaciones ' }, ...item.runs.slice(1)] }
        : item,
    );
    window.fakeLayout.pages[0] = { ...first, items };
    window.fakeLayout.changed = [1];
    window.harness.render(false);
    return document.querySelector('canvas[data-page-num="1"]').toDataURL();
  });
  // A full render makes new cards, painted once the page observer sees them.
  await page.evaluate(() => window.harness.render(true));
  await page.waitForFunction(() => document.querySelector('canvas[data-page-num="1"]')?.width > 0);
  assert.equal(retyped, await pixels(), 'the page painted over equals the page painted whole');
  assert.deepEqual(errors, []);
  await page.close();
});

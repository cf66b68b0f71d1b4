// PDF export of the sample document in headless Chromium with the real engine, checked with
// poppler: the page count matches the editor's layout, every font is an embedded subset of
// the editor's faces, and the sample's text is in the file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { openHarness, startHarness } from './editor-harness-lib.mjs';
import { docx, paragraph, WORD_BULLETS } from './editor-docx-fixtures.mjs';
import { haveOffice } from './lib/office.mjs';

let harness;
let folder;

before(async () => {
  harness = await startHarness();
  folder = await mkdtemp(path.join(os.tmpdir(), 'editor-pdf-'));
});

after(async () => {
  await harness?.close();
  if (folder) await rm(folder, { recursive: true, force: true });
});

/** Exports the sample in the page; null when this engine build does not open it. */
async function exportSample(page, options) {
  return page.evaluate(async (pdfOptions) => {
    try {
      await window.harness.ready;
      window.harness.editor.openSample();
    } catch {
      return null;
    }
    await document.fonts.ready;
    const editor = window.harness.editor;
    const bytes = await editor.exportPdf(pdfOptions);
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    return { pdf: btoa(binary), pages: editor.stats().page_count, text: editor.text(), fonts: editor.fonts() };
  }, options);
}

const run = (command, ...args) => execFileSync(command, args, { encoding: 'utf8' });

/** Name, embedded and subset columns of pdffonts. */
function pdfFonts(file) {
  // name type encoding emb sub uni object ID
  return run('pdffonts', file)
    .split('\n')
    .slice(2)
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const columns = line.trim().split(/\s+/);
      return { name: columns[0], emb: columns.at(-5), sub: columns.at(-4) };
    });
}

/** Opens the bytes in the harness's editor and exports them; the PDF as base64. */
async function exportBytes(page, bytes) {
  return page.evaluate(async (data) => {
    await window.harness.ready;
    const editor = window.harness.editor;
    await editor.open(Uint8Array.from(atob(data), (char) => char.charCodeAt(0)), { fileName: 'listas.docx' });
    const pdf = await editor.exportPdf();
    let binary = '';
    for (const byte of pdf) binary += String.fromCharCode(byte);
    return btoa(binary);
  }, Buffer.from(bytes).toString('base64'));
}

/** Letters and digits only: lines broken inside a word (a narrow table cell) still match. */
const squash = (text) => text.normalize('NFC').replace(/[^\p{L}\p{N}]+/gu, '').toLowerCase();

test('the sample exports to a PDF with its pages, subset fonts and text', async (t) => {
  const { page, errors } = await openHarness(harness.browser, harness.server, { query: '?editor' });
  const warnings = [];
  page.on('console', (message) => {
    if (message.type() === 'warning' || message.type() === 'error') warnings.push(message.text());
  });
  const result = await exportSample(page, {});
  if (!result) {
    await page.close();
    t.skip('this engine build does not open the sample document');
    return;
  }
  const file = path.join(folder, 'sample.pdf');
  await writeFile(file, Buffer.from(result.pdf, 'base64'));

  const info = run('pdfinfo', file);
  assert.match(info, new RegExp(`^Pages:\\s+${result.pages}$`, 'm'));
  assert.match(info, /^Creator:\s+@velbrook\/docx-editor$/m);
  assert.match(info, /^Title:\s+contrato_ejemplo$/m);

  const fonts = pdfFonts(file);
  const embedded = fonts.filter((font) => font.emb === 'yes');
  assert.ok(embedded.length > 0, 'no embedded fonts');
  for (const font of embedded) {
    assert.equal(font.sub, 'yes', `${font.name} is not a subset`);
    assert.match(font.name, /^[A-Z]{6}\+(Arimo|Carlito|Caladea|Cousine|Tinos)/, font.name);
  }

  const text = squash(run('pdftotext', '-raw', file, '-'));
  const words = result.text.split(/\s+/).filter((word) => squash(word).length >= 4);
  assert.ok(words.length > 20, 'the sample has too little text to compare');
  const missing = words.filter((word) => !text.includes(squash(word)));
  assert.deepEqual(missing, [], 'words of the sample missing from the PDF');
  assert.deepEqual(
    warnings.filter((text_) => text_.includes('could not be embedded')),
    [],
  );
  assert.deepEqual(errors, []);
  await page.close();
});

test('bullets and symbols print in embedded faces that have them, never as "?"', async () => {
  const { page, errors } = await openHarness(harness.browser, harness.server, { query: '?editor' });
  const documents = {
    // Word's bullets: a Symbol dot, a Courier New "o" (◦) and a Wingdings square (▪).
    word: docx(
      [
        paragraph([{ text: 'Entregables → revisión ✓ del código: ' }, { text: 'fin()', font: 'Courier New' }]),
        paragraph('Primer nivel', { listLevel: 0 }),
        paragraph('Segundo nivel', { listLevel: 1 }),
        paragraph('Tercer nivel', { listLevel: 2 }),
      ],
      { numbering: WORD_BULLETS },
    ),
  };
  if (haveOffice()) {
    const html = path.join(folder, 'listas.html');
    await writeFile(html, `<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><p>Plazo → 30 días ✓</p>
<ul><li>Primer nivel<ul><li>Segundo nivel<ul><li>Tercer nivel</li></ul></li></ul></li></ul></body></html>`);
    execFileSync('soffice', [`-env:UserInstallation=file://${path.join(folder, 'profile')}`, '--headless', '--infilter=HTML (StarWriter)',
      '--convert-to', 'docx:MS Word 2007 XML', '--outdir', folder, html], { stdio: 'ignore', timeout: 180_000 });
    documents.office = await readFile(path.join(folder, 'listas.docx'));
  }
  for (const [name, bytes] of Object.entries(documents)) {
    const file = path.join(folder, `${name}.pdf`);
    await writeFile(file, Buffer.from(await exportBytes(page, bytes), 'base64'));
    const fonts = pdfFonts(file);
    assert.deepEqual(fonts.filter((font) => font.emb !== 'yes' || font.sub !== 'yes'), [], `${name}: fonts not embedded as subsets`);
    const text = run('pdftotext', '-enc', 'UTF-8', file, '-');
    assert.ok(!text.includes('?'), `${name}: "?" in ${JSON.stringify(text)}`);
    for (const expected of name === 'word' ? ['•', '◦', '▪', '→', '✓', 'fin()'] : ['•', '→', '✓']) {
      assert.ok(text.includes(expected), `${name}: ${expected} missing from ${JSON.stringify(text)}`);
    }
  }
  assert.deepEqual(errors, []);
  await page.close();
});

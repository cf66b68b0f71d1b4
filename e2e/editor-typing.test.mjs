// The full editor in headless Chromium with the real engine: a click places the caret,
// typed keys, Enter and Backspace edit the document, a selection is made bold and the bold
// undone, the saved bytes open again with the typed text; drag selection and copying; a
// picture selected by a click and resized by its corner handle; an input method's committing
// Enter, before or after compositionend, adds no paragraph.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openHarness, startHarness } from './editor-harness-lib.mjs';

let harness;

before(async () => {
  harness = await startHarness();
});

after(async () => {
  await harness?.close();
});

/** The sample in the editor page with the fonts loaded, or null (test skipped) without an engine. */
async function sampleInEditor(t) {
  const { page, errors } = await openHarness(harness.browser, harness.server, { query: '?editor' });
  const ready = await page.evaluate(async () => {
    try {
      await window.harness.ready;
      window.harness.editor.openSample();
      return window.harness.editor.hasDocument;
    } catch {
      return false;
    }
  });
  if (!ready) {
    await page.close();
    t.skip('this engine build does not open the sample document');
    return null;
  }
  await page.evaluate(() => document.fonts.ready);
  const box = await page.locator('canvas.docx-editor-canvas[data-page-num="1"]').boundingBox();
  return { page, errors, box };
}

/** The editor's state as the page sees it, once a key's render (one frame later) has run. */
function state(page) {
  return page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))));
    const editor = window.harness.editor;
    const formats = window.harness.events.filter((event) => event.name === 'selectionchange');
    return {
      selection: editor.selection,
      format: formats.at(-1)?.detail.format ?? null,
      // The plain text separates paragraphs by a blank line.
      lines: editor.text().split('\n').filter((line) => line !== ''),
      canUndo: editor.canUndo,
      messages: window.harness.events.filter((event) => event.name === 'message').map((event) => event.detail),
    };
  });
}

test('typing, Enter, Backspace, bold, undo and save in the real editor', async (t) => {
  const opened = await sampleInEditor(t);
  if (!opened) return;
  const { page, errors, box } = opened;

  // A click on the first page puts the caret into a body paragraph.
  await page.mouse.click(box.x + 200, box.y + 220);
  let now = await state(page);
  assert.ok(now.selection, 'the click placed a caret');
  assert.equal(now.selection.collapsed, true);
  const paragraph = now.selection.focus.paragraph;
  const linesBefore = now.lines.length;

  await page.keyboard.press('End');
  await page.keyboard.type(' Hola mundo');
  now = await state(page);
  assert.equal(now.lines.filter((line) => line.includes('Hola mundo')).length, 1);
  assert.equal(now.lines.length, linesBefore);
  assert.equal(now.canUndo, true);

  await page.keyboard.press('Enter');
  await page.keyboard.type('Segunda línea');
  await page.keyboard.press('Backspace');
  now = await state(page);
  assert.deepEqual(now.selection.focus, { paragraph: paragraph + 1, offset: 'Segunda líne'.length });
  assert.equal(now.lines.length, linesBefore + 1, 'Enter made a paragraph');
  const second = now.lines.findIndex((line) => line.startsWith('Segunda líne'));
  assert.ok(second > 0 && !now.lines[second].startsWith('Segunda línea'), 'Backspace removed the last letter');
  assert.match(now.lines[second - 1], /Hola mundo$/);

  // Select the new text back to the line start and make it bold; then undo the bold.
  await page.keyboard.press('Shift+Home');
  now = await state(page);
  assert.deepEqual(now.selection.start, { paragraph: paragraph + 1, offset: 0 });
  assert.equal(now.selection.end.offset, 'Segunda líne'.length);
  await page.keyboard.press('Control+b');
  now = await state(page);
  assert.equal(now.format.bold, true, 'the selection is bold');
  await page.keyboard.press('Control+z');
  now = await state(page);
  assert.equal(now.format.bold, false, 'undo removed the bold');
  assert.ok(now.lines.some((line) => line.startsWith('Segunda líne')), 'undo kept the typed text');

  // The saved package opens again with the typed text.
  const reopened = await page.evaluate(async () => {
    const editor = window.harness.editor;
    const bytes = editor.save();
    const session = new window.harness.DocxSession(bytes);
    const text = session.get_raw_text();
    session.free();
    await editor.open(bytes, { fileName: 'guardado.docx' });
    return { text, editorText: editor.text(), fileName: editor.fileName, size: bytes.length };
  });
  assert.ok(reopened.size > 1000, 'a real package');
  assert.match(reopened.text, /Hola mundo/);
  assert.match(reopened.text, /Segunda líne/);
  assert.equal(reopened.editorText, reopened.text);
  assert.equal(reopened.fileName, 'guardado.docx');

  now = await state(page);
  assert.deepEqual(
    now.messages.filter((message) => message.error),
    [],
  );
  assert.deepEqual(errors, []);
  await page.close();
});

test('a drag across lines selects, and copying gives the selected text', async (t) => {
  const opened = await sampleInEditor(t);
  if (!opened) return;
  const { page, errors, box } = opened;
  await page.mouse.move(box.x + 150, box.y + 220);
  await page.mouse.down();
  await page.mouse.move(box.x + 400, box.y + 300, { steps: 5 });
  await page.mouse.up();
  const now = await state(page);
  assert.ok(now.selection && !now.selection.collapsed, 'the drag selected a range');
  const copied = await page.evaluate(() => {
    const textarea = document.querySelector('textarea.canvas-editor-input');
    const data = new DataTransfer();
    const event = new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true });
    textarea.dispatchEvent(event);
    return data.getData('text/plain');
  });
  assert.ok(copied.length > 0, 'the copy holds the selected text');
  const selectedOverlays = await page.locator('.canvas-selection').count();
  assert.ok(selectedOverlays > 0, 'the selection is drawn');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a click selects a picture and dragging its corner handle resizes it in proportion', async (t) => {
  const opened = await sampleInEditor(t);
  if (!opened) return;
  const { page, errors } = opened;
  const inserted = await page.evaluate(async () => {
    const editor = window.harness.editor;
    editor.openBlank();
    editor.insertText('Texto antes de la imagen', { at: 'end' });
    // A 1 × 1 PNG drawn 100 × 50.
    const png =
      'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
    try {
      return await editor.insertImage(png, { at: 'end', width: 100, height: 50 });
    } catch (error) {
      return { failed: String(error) };
    }
  });
  if (inserted.failed) {
    await page.close();
    return t.skip(`this engine build does not insert pictures: ${inserted.failed}`);
  }
  const bounds = await page.evaluate(() => window.harness.editor.images()[0].bounds);
  const canvasBox = await page.locator('canvas.docx-editor-canvas[data-page-num="1"]').boundingBox();
  // The canvas has a 1 px border; page pixels start inside it.
  await page.mouse.click(canvasBox.x + 1 + bounds.x + bounds.width / 2, canvasBox.y + 1 + bounds.y + bounds.height / 2);
  const selected = await page.evaluate(() => window.harness.editor.selectedImage);
  assert.deepEqual([selected?.paragraph, selected?.index], [inserted.paragraph, 0], 'the click selected the picture');

  const handle = await page.locator('.canvas-image-handle.se').boundingBox();
  const x = handle.x + handle.width / 2;
  const y = handle.y + handle.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 20, y, { steps: 4 });
  await page.mouse.up();
  const image = await page.evaluate(() => window.harness.editor.images()[0]);
  assert.ok(Math.abs(image.width - 120) < 1 && Math.abs(image.height - 60) < 1, `resized to ${image.width} × ${image.height}`);
  const imageEvents = await page.evaluate(() => window.harness.events.filter((event) => event.name === 'imageselect').length);
  assert.ok(imageEvents >= 2, 'selection and change of the picture were announced');
  assert.deepEqual(errors, []);
  await page.close();
});

// An input method committing "にほん" with Enter, through the browser's own input-method
// calls. The committing Enter (keyCode 229) reaches the page before compositionend, as
// Chromium sends it, or after it, as runtimes that deliver the commit first do. Either way
// it is the input method's key, not a new paragraph.
const imeCommits = [
  ['Enter during the composition', ['enter', 'commit']],
  ['Enter after compositionend', ['commit', 'enter']],
];
for (const [order, steps] of imeCommits) {
  test(`an input method's Enter commits its text without splitting the paragraph (${order})`, async () => {
    const { page, errors } = await openHarness(harness.browser, harness.server, { query: '?editor' });
    await page.evaluate(async () => {
      await window.harness.ready;
      window.harness.editor.openBlank();
    });
    const cdp = await page.context().newCDPSession(page);
    const enter = (type) =>
      cdp.send('Input.dispatchKeyEvent', { type, key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 229 });
    await cdp.send('Input.imeSetComposition', { text: 'にほん', selectionStart: 3, selectionEnd: 3 });
    for (const step of steps) {
      if (step === 'commit') await cdp.send('Input.insertText', { text: 'にほん' });
      else await enter('rawKeyDown');
    }
    await enter('keyUp');
    let now = await state(page);
    assert.deepEqual(now.lines, ['にほん']);
    assert.deepEqual(now.selection.focus, { paragraph: 0, offset: 3 });

    // A plain Enter afterwards is the editor's again.
    await page.keyboard.press('Enter');
    now = await state(page);
    assert.deepEqual(now.selection.focus, { paragraph: 1, offset: 0 });
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// The desktop window (the shell's web view and rendering settings under a private X server)
// shows the same pixels after typing, deleting, scrolling and moving the caret between
// pages as after the whole page column is painted again: whatever part of a frame the view
// leaves undrawn must not have changed. Keys are the display's own (XTest).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { HOST_WINDOW_TITLE, hostReady, runInHost, useDesktopHost } from './desktop-host.mjs';
import { longDocument } from './editor-docx-fixtures.mjs';
import { artifactsDir } from './editor-harness-lib.mjs';
import { captureWindow, savePng } from './web-frame-capture.mjs';

const skip = !hostReady && 'needs the desktop test host and the editor harness build';

// Runs in the page: edits through the display's keys, then asks for a capture of the window
// as it was drawn frame by frame and one after the page column was hidden and shown again.
async function pageScript() {
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const frames = async (count) => {
    for (let i = 0; i < count; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
  };
  const keys = (text) =>
    window.webkit.messageHandlers.benchKeys.postMessage(JSON.stringify({ keys: text, interval: 40 }));
  const capture = (name) => fetch(`/capture?name=${name}`, { method: 'POST' });
  await new Promise((resolve) => window.addEventListener('load', resolve));
  await window.harness.ready;
  const editor = window.harness.editor;
  const bytes = new Uint8Array(await (await fetch('/fixtures/long.docx')).arrayBuffer());
  await editor.open(bytes, { fileName: 'long.docx' });
  await sleep(500);
  const root = document.querySelector('.docx-editor');
  editor.select({ paragraph: 1, offset: 10 });
  editor.focus();
  await keys('abcd\b');
  await sleep(300);
  // Scrolled away, the next key brings the caret back into view.
  root.scrollTop = 1500;
  await frames(3);
  await keys('xy');
  await sleep(300);
  // The caret to a paragraph of the second page, and a key there.
  const second = editor.structure().filter((block) => block.kind === 'paragraph')[8];
  editor.select({ paragraph: second.paragraph, offset: 5 });
  await keys('z');
  await sleep(300);
  root.scrollTop -= 200;
  await frames(3);
  // Without the focus the caret is hidden, so both captures show the same thing.
  document.activeElement?.blur();
  await sleep(400);
  await capture('drawn');
  const column = document.querySelector('.docx-editor-pages');
  column.style.visibility = 'hidden';
  await frames(3);
  column.style.visibility = '';
  await frames(3);
  await sleep(400);
  await capture('repainted');
  const typed = (index) => editor.structure().find((block) => block.paragraph === index)?.text.slice(0, 16);
  return { first: typed(1), second: typed(second.paragraph) };
}

const host = useDesktopHost('editor-repaint-');

test('the desktop window after edits, scrolling and caret moves equals a full repaint', { skip }, async () => {
  const documentBytes = longDocument(4);
  const captures = {};
  const routes = (request, response, url) => {
    if (url.pathname === '/fixtures/long.docx') {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(documentBytes);
      return true;
    }
    if (url.pathname === '/capture') {
      captureWindow(host.display, HOST_WINDOW_TITLE).then(
        (image) => {
          captures[url.searchParams.get('name')] = image;
          response.writeHead(204).end();
        },
        (error) => response.writeHead(500).end(String(error)),
      );
      return true;
    }
    return false;
  };
  const report = await runInHost(host, { query: 'editor', pageScript, routes });
  assert.equal(report.error, undefined, report.error);
  // The keys reached the editor: typed, one deleted, typed after the scroll, on page 2.
  assert.match(report.first, /^.{10}abcxy/);
  assert.match(report.second, /^.{5}z/);
  const { drawn, repainted } = captures;
  assert.ok(drawn && repainted, 'both captures taken');
  mkdirSync(artifactsDir, { recursive: true });
  savePng(drawn, path.join(artifactsDir, 'window-drawn.png'));
  savePng(repainted, path.join(artifactsDir, 'window-repainted.png'));
  let differing = 0;
  let first = null;
  for (let i = 0; i < drawn.rgb.length; i += 3) {
    if (drawn.rgb[i] !== repainted.rgb[i] || drawn.rgb[i + 1] !== repainted.rgb[i + 1] || drawn.rgb[i + 2] !== repainted.rgb[i + 2]) {
      differing++;
      first ??= { x: (i / 3) % drawn.width, y: Math.floor(i / 3 / drawn.width) };
    }
  }
  assert.equal(differing, 0, `${differing} pixels differ, the first at ${JSON.stringify(first)} (captures in ${artifactsDir})`);
});

// The editor in the desktop runtime (the shell's web view under a private X server) with an
// input method: letters typed compose, and Enter commits "にほん". WebKit gives the page every
// key the input method takes as keyCode 229, the committing Enter among them; the text is
// inserted once and no paragraph is made. Keys are the display's own (XTest), the input
// method a stand-in the test host installs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hostReady, runInHost, useDesktopHost } from './desktop-host.mjs';

const skip = !hostReady && 'needs the desktop test host and the editor harness build';

// Runs in the page: opens a blank document, asks the host for the keys, and reports what the
// editor holds after each and the order of the events the page saw.
async function pageScript() {
  const events = [];
  let enterReleases = 0;
  for (const type of ['compositionstart', 'compositionend', 'keydown']) {
    document.addEventListener(
      type,
      (event) => events.push(type === 'keydown' ? `keydown ${event.key} ${event.keyCode} ${event.isComposing}` : type),
      true,
    );
  }
  // The release of Enter is the last event a line of keys gives the page.
  document.addEventListener('keyup', (event) => (enterReleases += event.key === 'Enter' ? 1 : 0), true);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  async function waitFor(test, what) {
    const deadline = performance.now() + 30000;
    while (!test()) {
      if (performance.now() > deadline) throw new Error(`timed out waiting for ${what}: ${events.join(', ')}`);
      await sleep(20);
    }
  }
  // Resolves once the page has the keys' last event and the editor has taken it.
  async function keys(text) {
    const released = enterReleases + 1;
    await window.webkit.messageHandlers.benchKeys.postMessage(JSON.stringify({ keys: text, interval: 40 }));
    await waitFor(() => enterReleases >= released, 'the release of Enter');
    await sleep(100);
  }
  const editorState = () => {
    const editor = window.harness.editor;
    return { lines: editor.text().split('\n'), focus: editor.selection?.focus ?? null };
  };
  await new Promise((resolve) => window.addEventListener('load', resolve));
  await window.harness.ready;
  window.harness.editor.openBlank();
  await waitFor(() => document.activeElement?.tagName === 'TEXTAREA', 'the editor to take the focus');
  await keys('nihon\n');
  const committed = { ...editorState(), events: events.splice(0) };
  await keys('\n');
  return { committed, plainEnter: editorState() };
}

const host = useDesktopHost('editor-ime-');

test('an input method committed with Enter in the desktop window inserts its text and no paragraph', { skip }, async () => {
  const report = await runInHost(host, {
    query: 'editor',
    pageScript,
    env: { QUILLORY_TEST_INPUT_METHOD: 'にほん' },
  });
  assert.equal(report.error, undefined, report.error);
  const { committed, plainEnter } = report;
  assert.deepEqual(committed.lines, ['にほん'], `events: ${committed.events.join(', ')}`);
  assert.deepEqual(committed.focus, { paragraph: 0, offset: 3 });
  // The keys went through a composition, and the Enter reached the page as the input
  // method's key (229), never as an Enter of its own.
  const seen = committed.events.join(', ');
  assert.ok(committed.events.includes('compositionstart') && committed.events.includes('compositionend'), seen);
  assert.ok(!committed.events.some((event) => event.startsWith('keydown Enter 13')), seen);
  // Without a composition, Enter is the editor's again.
  assert.deepEqual(plainEnter.focus, { paragraph: 1, offset: 0 });
});

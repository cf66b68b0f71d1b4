// The frame inside the real desktop shell on a private X display, with the real backend the
// shell starts: it comes up online (no offline warning in the status bar, the general event
// stream held open) and a capture of the window is saved.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { repoRoot } from '../scripts/lib/paths.mjs';
import { backendStarted, launch, shellDir, startDisplay } from './shell-harness.mjs';
import { captureWindow, pixelAt, savePng } from './web-frame-capture.mjs';
import { closeOnboarding, startEngine } from './web-frame-harness.mjs';

const shell = path.join(shellDir(), 'quillory');
const artifacts = path.join(repoRoot, 'build', 'test-artifacts');

// Each theme's page (--bg), bars (--bg-subtle) and warning colours.
const themes = [
  { name: 'dark', page: [0x16, 0x16, 0x16], bars: [0x1a, 0x1a, 0x1a], warning: [0xfb, 0xbf, 0x24] },
  { name: 'light', page: [0xfa, 0xfa, 0xfa], bars: [0xf4, 0xf4, 0xf4], warning: [0x92, 0x40, 0x0e] },
];
const STATUS_H = 26;

const near = (a, b, tolerance = 6) => a.every((value, i) => Math.abs(value - b[i]) <= tolerance);

/**
 * The painted frame's theme, or null while the window shows something else: the status bar
 * and the activity bar in the bars' colour, the main view between them in the page's.
 */
function paintedTheme(image) {
  const statusBar = pixelAt(image, Math.floor(image.width / 2), image.height - 2);
  const activityBar = pixelAt(image, 26, Math.floor(image.height / 2));
  const mainView = pixelAt(image, 300, Math.floor(image.height / 2));
  return (
    themes.find((theme) => near(statusBar, theme.bars, 1) && near(activityBar, theme.bars, 1) && near(mainView, theme.page, 1)) ??
    null
  );
}

function warningShown(image, theme) {
  for (let y = image.height - STATUS_H; y < image.height; y++) {
    for (let x = 0; x < Math.min(image.width, 400); x++) if (near(pixelAt(image, x, y), theme.warning)) return true;
  }
  return false;
}

// Established loopback connections to the port, from /proc/net/tcp (state 01).
function establishedTo(port) {
  const hexPort = port.toString(16).toUpperCase().padStart(4, '0');
  return readFileSync('/proc/net/tcp', 'utf8')
    .split('\n')
    .slice(1)
    .filter((line) => {
      const fields = line.trim().split(/\s+/);
      return fields[1]?.endsWith(`:${hexPort}`) && fields[3] === '01';
    }).length;
}

let x;
let home;
before(async () => {
  if (!existsSync(shell)) return;
  x = await startDisplay();
  home = mkdtempSync(path.join(tmpdir(), 'quillory-shell-frame-'));
});
after(() => {
  x?.stop();
  // The shell's web processes may still be writing their caches as they end; a temporary
  // folder they keep alive a little longer is left behind rather than failing the run.
  try {
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (error) {
    console.error(`left ${home}: ${error.code}`);
  }
});

test('in the desktop shell the frame comes up online with the backend it started', { skip: !existsSync(shell) && 'shell not built' }, async () => {
  // A returning user's home: the first-run wizard was closed before, so it does not cover the frame.
  const previous = await startEngine({ root: home });
  await closeOnboarding(previous);
  await previous.stop();
  const run = launch(shell, {
    display: x.display,
    env: { HOME: path.join(home, 'home'), XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config') },
  });
  try {
    const [, , port] = await run.waitFor(backendStarted);
    let image;
    let theme = null;
    const deadline = Date.now() + 45000;
    // Online means: the frame is painted and its status bar carries no offline warning.
    for (;;) {
      try {
        image = await captureWindow(x.display, 'Quillory');
        theme = paintedTheme(image);
        if (theme && !warningShown(image, theme)) break;
      } catch {
        // the window is not mapped yet
      }
      if (Date.now() > deadline) break;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    mkdirSync(artifacts, { recursive: true });
    if (image) savePng(image, path.join(artifacts, 'web-frame-shell.png'));
    assert.ok(theme, `the frame painted (${run.output.stderr.slice(-2000)})`);
    assert.equal(warningShown(image, theme), false, 'the status bar shows no offline warning');
    // The general event stream stays open to the backend once the frame is online.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.ok(establishedTo(Number(port)) >= 1, 'a connection to the backend stays open');
  } finally {
    run.child.kill('SIGTERM');
    await run.exited;
  }
});

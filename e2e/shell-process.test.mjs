// The shell as a process: start-up with the real backend, the main window and its page,
// the exit path, and the fatal start-up failures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { repoRoot } from '../scripts/lib/paths.mjs';
import {
  backendStarted,
  launch,
  openDescriptors,
  probeReport,
  processGone,
  runToEnd,
  shellDir,
  startDisplay,
  waitUntilGone,
} from './shell-harness.mjs';

const dir = shellDir();
const shell = path.join(dir, 'quillory');
const probe = path.join(dir, 'quillory_probe');
const windowTool = path.join(dir, 'shell_x11_window');

let x;
before(async () => {
  x = await startDisplay();
});
after(() => x?.stop());

const windowTool_ = (action) => runToEnd(windowTool, [action, 'Quillory', '60'], { DISPLAY: x.display });

test('the shell opens window main on the embedded page and stops the backend when it closes', async () => {
  const run = launch(shell, { display: x.display });
  const [, pid, port] = await run.waitFor(backendStarted);
  assert.match(run.output.stdout, /Lanzando sidecar de Go desde: ".*\/core-engine"\n/);

  // The backend was told where to listen, with the token in its environment only.
  const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean).slice(1);
  const hostArgs = ['--host', '127.0.0.1', '--port', port, '--parent-pid', String(run.child.pid), '--watch-stdin'];
  assert.deepEqual(args.slice(-hostArgs.length), hostArgs);
  assert.ok(!args.includes('--token'));
  const environment = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
  assert.ok(environment.some((entry) => /^QUILLORY_BACKEND_TOKEN=[0-9a-f]{64}$/.test(entry)));
  // None of the shell's own sockets or pipes reached the backend (what the shell itself
  // inherited from this test process is not its to close).
  const inherited = new Set(openDescriptors(process.pid).values());
  const shellObjects = new Set(openDescriptors(run.child.pid).values());
  const shared = [...openDescriptors(pid).entries()].filter(([, target]) => shellObjects.has(target) &&
    !inherited.has(target) && /^(socket|pipe):/.test(target));
  assert.deepEqual(shared, []);

  const size = await windowTool_('size');
  assert.equal(size.code, 0, size.stderr);
  assert.equal(size.stdout.trim(), '1280 820 min 900 600');

  const closed = await windowTool_('close');
  assert.equal(closed.code, 0, closed.stderr);
  const { code } = await run.exited;
  assert.equal(code, 0);
  const exitLine = run.output.stdout.indexOf('Evento de salida recibido. Limpiando procesos...');
  const stopLine = run.output.stdout.indexOf(`Terminando proceso hijo Go (PID ${pid})...`);
  assert.ok(exitLine >= 0 && stopLine > exitLine, run.output.stdout);
  assert.ok(processGone(pid), 'the backend is gone before the shell ends');
});

test('the page gets the backend descriptor from the shell and reaches the backend', async () => {
  const engine = readdirSync(path.join(repoRoot, 'web', 'dist', 'assets')).find((name) => name.endsWith('.wasm'));
  const run = launch(probe, { display: x.display, env: engine ? { QUILLORY_PROBE_WASM: `/assets/${engine}` } : {} });
  const [, pid, port] = await run.waitFor(backendStarted);
  const [, reportText] = await run.waitFor(probeReport, { timeout: 60000 });
  const report = JSON.parse(reportText);

  assert.equal(report.title, 'Quillory');
  assert.equal(report.heading, 'Quillory', 'the embedded web build rendered');
  const info = report.backend.ok;
  assert.match(info, /^\{"host":"127\.0\.0\.1","port":\d+,"token":"[0-9a-f]{64}","pid":\d+\}$/);
  assert.equal(JSON.parse(info).port, Number(port));
  assert.equal(JSON.parse(info).pid, Number(pid));
  assert.deepEqual(report.health, { ok: 'opaque' }, 'fetch from the page to the loopback backend');
  assert.deepEqual(report.prefix, { error: 'command get_backend not found' });
  assert.deepEqual(report.greet, { ok: '"\u{1F44B} Hola, Ana! Respuesta nativa y directa desde Quillory."' });
  assert.equal(JSON.parse(report.status.ok).state, 'none');
  assert.equal(typeof report.install.error, 'string');
  if (engine) assert.deepEqual(report.wasm, { ok: 'application/wasm true' }, 'the engine compiles from the scheme');
  assert.deepEqual(report.version, { ok: '"0.2.1"' });
  assert.ok(report.saveDialog.error, 'the save dialog is not granted');
  assert.ok(report.openFile.error, 'the opener refuses file: addresses');
  // The granted queries answer, and the window is the one the configuration describes.
  assert.deepEqual(report.window, {
    title: { ok: '"Quillory"' },
    inner_size: { ok: '{"height":820,"width":1280}' },
    is_decorated: { ok: 'true' },
    is_resizable: { ok: 'true' },
    is_maximizable: { ok: 'true' },
    is_minimizable: { ok: 'true' },
    is_closable: { ok: 'true' },
    is_always_on_top: { ok: 'false' },
    is_fullscreen: { ok: 'false' },
    is_visible: { ok: 'true' },
  });
  assert.deepEqual(report.setTitle, { error: 'command plugin:window|set_title is not allowed for this window or page' });
  assert.deepEqual(report.appName, { ok: '"Quillory"' });
  assert.deepEqual(report.home, { ok: JSON.stringify(os.homedir()) });
  assert.deepEqual(report.event, { hola: 'Ana' });
  assert.equal(report.harness.ok, 'application page', 'the editor harness is not part of the shipped build');

  run.child.kill('SIGTERM');
  await run.exited;
  assert.ok(await waitUntilGone(Number(pid), 2000));
});

test('a download from the page goes through the save dialog and is written where it says', async () => {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'shell-download-'));
  const target = path.join(folder, 'elegido', 'Mi informe.docx');
  try {
    mkdirSync(path.dirname(target));
    const run = launch(probe, { display: x.display, env: { QUILLORY_PROBE_SAVE_AS: target } });
    await run.waitFor(/\[probe\] dialog Informe\.docx\n/, { timeout: 60000 });
    const deadline = Date.now() + 20000;
    while (!(existsSync(target) && readFileSync(target, 'utf8') === 'contenido del informe') && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.equal(readFileSync(target, 'utf8'), 'contenido del informe');
    run.child.kill('SIGTERM');
    await run.exited;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('a restart that cannot start the application again is logged, shown and ends with a failure code', async () => {
  const lonely = mkdtempSync(path.join(os.tmpdir(), 'shell-restart-'));
  try {
    const copy = path.join(lonely, 'quillory');
    copyFileSync(probe, copy);
    copyFileSync(path.join(dir, 'core-engine'), path.join(lonely, 'core-engine'));
    const run = launch(copy, { display: x.display });
    const [, pid] = await run.waitFor(backendStarted);
    await run.waitFor(probeReport, { timeout: 60000 });
    // The installed executable cannot be run: starting it again fails.
    chmodSync(copy, 0o644);
    run.child.kill('SIGUSR1');
    const dialog = await runToEnd(windowTool, ['close', 'No se pudo reiniciar Quillory', '30'], { DISPLAY: x.display });
    assert.equal(dialog.code, 0, `no message on the screen: ${dialog.stderr}`);
    const { code } = await run.exited;
    assert.equal(code, 1);
    assert.match(run.output.stderr, /\[quillory shell\] No se pudo reiniciar Quillory: Permission denied\n/);
    assert.ok(processGone(Number(pid)), 'the backend was stopped before the restart');
  } finally {
    rmSync(lonely, { recursive: true, force: true });
  }
});

test('killing the shell outright makes the backend end within 2 s', async () => {
  const run = launch(shell, { display: x.display });
  const [, pid] = await run.waitFor(backendStarted);
  await windowTool_('size');
  run.child.kill('SIGKILL');
  await run.exited;
  assert.ok(await waitUntilGone(Number(pid), 2000), 'backend still running 2 s after the shell died');
});

test('without core-engine beside it the shell fails before any window with exit code 101', async () => {
  const lonely = mkdtempSync(path.join(os.tmpdir(), 'shell-alone-'));
  try {
    copyFileSync(shell, path.join(lonely, 'quillory'));
    const run = launch(path.join(lonely, 'quillory'), { display: x.display });
    const { code } = await run.exited;
    assert.equal(code, 101);
    const expected =
      'Fallo crítico al iniciar el sidecar Go. ¿Ejecutaste scripts/build-sidecar.sh?: ' +
      '"No se encontró el binario del sidecar de Go. Ejecuta scripts/build-sidecar.sh primero. Rutas probadas: ' +
      `[\\"${path.join(lonely, 'core-engine')}\\"]"`;
    assert.ok(run.output.stderr.includes(expected), run.output.stderr);
    assert.doesNotMatch(run.output.stdout, /Lanzando sidecar/);
  } finally {
    rmSync(lonely, { recursive: true, force: true });
  }
});

test('without a display the shell exits with 101 and leaves no backend running', async () => {
  const run = launch(shell, {});
  const { code } = await run.exited;
  assert.equal(code, 101);
  const [, pid] = run.output.stdout.match(backendStarted) ?? [];
  assert.ok(pid, run.output.stdout);
  assert.ok(processGone(Number(pid)));
  assert.match(run.output.stderr, /fatal: building the application failed: /);
});

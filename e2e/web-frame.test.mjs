// The application frame in headless Chromium against the real core-engine: start-up
// probing, the token header, the side panel's saved layout, Ctrl+J, the update notices
// driven by scripted statuses, and screenshots of both themes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { repoRoot } from '../scripts/lib/paths.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { serveFolder } from './lib/static-server.mjs';
import { closeOnboarding, installBridge, startEngine, startRelay } from './web-frame-harness.mjs';

const artifacts = path.join(repoRoot, 'build', 'test-artifacts');
const offlineText = 'Sin conexión con el asistente';

let site;
let browser;
let engine;

before(async () => {
  site = await serveFolder(path.join(repoRoot, 'web', 'dist'));
  browser = await launchBrowser();
  engine = await startEngine();
  await closeOnboarding(engine);
});

after(async () => {
  await engine?.stop();
  await browser?.close();
  await site?.close();
});

/** A page whose bridge points the frame at `relay`, with the update status read from `updates`. */
async function openFrame(relay, { token = engine.token, updates = { status: { state: 'none' } }, storage = {} } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  const calls = await installBridge(page, {
    get_backend_info: () => ({ host: '127.0.0.1', port: relay.port, token, pid: engine.pid }),
    'plugin:app|version': () => '0.1.0',
    update_status: () => updates.status,
    update_install_and_restart: () => {
      if (updates.installError) throw updates.installError;
      return null;
    },
    'plugin:opener|open_url': () => null,
  });
  if (Object.keys(storage).length > 0) {
    await page.addInitScript((entries) => {
      if (!sessionStorage.getItem('seeded')) {
        for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
        sessionStorage.setItem('seeded', '1');
      }
    }, storage);
  }
  await page.goto(`${site.url}/index.html`);
  await page.waitForSelector('.app-root .status-bar');
  return { page, calls, errors, close: () => context.close() };
}

const statusBarText = (page) => page.textContent('.status-bar');
const waitOnline = (page) =>
  page.waitForFunction((text) => !document.querySelector('.status-bar')?.textContent?.includes(text), offlineText, { timeout: 30000 });

test('the frame stays offline after 30 failed health probes and goes online on the 30th', async () => {
  const refusing = await startRelay(engine.port, { refuseHealthProbes: Infinity });
  const lateBackend = await startRelay(engine.port, { refuseHealthProbes: 29 });
  const offline = await openFrame(refusing);
  const online = await openFrame(lateBackend);
  try {
    await waitOnline(online.page);
    assert.equal(lateBackend.healthProbes(), 30);
    await offline.page.waitForTimeout(2000);
    assert.equal(refusing.healthProbes(), 30, 'probing stops after the 30th failure');
    assert.match(await statusBarText(offline.page), new RegExp(`^${offlineText}Sin proyecto`));
    assert.deepEqual(refusing.requests.filter((r) => r.path !== '/api/health'), [], 'nothing else is asked of it');
    assert.match(await statusBarText(online.page), /v0\.1\.0$/);
    assert.deepEqual([...offline.errors, ...online.errors], []);
  } finally {
    await offline.close();
    await online.close();
    await refusing.close();
    await lateBackend.close();
  }
});

test('requests carry X-Auth-Token from the descriptor, never on the health probe, and none without a token', async () => {
  const tokenless = await startEngine({ token: '' });
  const withToken = await startRelay(engine.port);
  const withoutToken = await startRelay(tokenless.port);
  const first = await openFrame(withToken);
  const second = await openFrame(withoutToken, { token: '' });
  try {
    await waitOnline(first.page);
    await waitOnline(second.page);
    // Wait until both relays saw the first loads and the event stream.
    const apiCalls = (relay) => relay.requests.filter((r) => r.method !== 'OPTIONS' && r.path !== '/api/health');
    for (let i = 0; i < 50 && (apiCalls(withToken).length < 4 || apiCalls(withoutToken).length < 4); i++) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.ok(apiCalls(withToken).length >= 4, JSON.stringify(withToken.requests.map((r) => r.path)));
    for (const request of apiCalls(withToken)) assert.equal(request.headers['x-auth-token'], engine.token, request.path);
    for (const relay of [withToken, withoutToken]) {
      for (const probe of relay.requests.filter((r) => r.path === '/api/health')) assert.equal(probe.headers['x-auth-token'], undefined);
    }
    assert.ok(apiCalls(withoutToken).length >= 4);
    for (const request of withoutToken.requests) assert.equal(request.headers['x-auth-token'], undefined, request.path);
    assert.ok(!withoutToken.requests.some((r) => r.method === 'OPTIONS'), 'no header, so no preflight');
    // The general event stream is open on both.
    assert.ok(apiCalls(withToken).some((r) => r.path === '/api/events'));
    assert.ok(apiCalls(withoutToken).some((r) => r.path === '/api/events'));
  } finally {
    await first.close();
    await second.close();
    await withToken.close();
    await withoutToken.close();
    await tokenless.stop();
  }
});

test('the side panel follows Ctrl+J and Cmd+J and stays collapsed across a reload', async () => {
  const relay = await startRelay(engine.port);
  const frame = await openFrame(relay);
  const { page } = frame;
  const toggle = '[aria-label="Mostrar u ocultar asistente"]';
  const sideSize = () => page.getAttribute('[data-panel-id="side"]', 'data-panel-size');
  try {
    await waitOnline(page);
    assert.equal(await page.getAttribute(toggle, 'aria-pressed'), 'true');
    assert.equal(await sideSize(), '32.0');

    await page.keyboard.press('Control+j');
    await page.waitForFunction(() => document.querySelector('[data-panel-id="side"]')?.getAttribute('data-panel-size') === '0.0');
    assert.equal(await page.getAttribute(toggle, 'aria-pressed'), 'false');
    // Let the layout be saved, then reload.
    await page.waitForTimeout(300);
    await page.reload();
    await page.waitForSelector('[data-panel-id="side"]');
    await waitOnline(page);
    assert.equal(await sideSize(), '0.0');
    assert.equal(await page.getAttribute(toggle, 'aria-pressed'), 'false');

    // Also while typing in a field; J alone types, the modifier flips the panel.
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.id = 'typing';
      document.body.appendChild(field);
      field.focus();
    });
    await page.keyboard.press('j');
    assert.equal(await sideSize(), '0.0');
    await page.keyboard.press('Meta+J');
    await page.waitForFunction(() => document.querySelector('[data-panel-id="side"]')?.getAttribute('data-panel-size') !== '0.0');
    assert.equal(await page.getAttribute(toggle, 'aria-pressed'), 'true');
    assert.equal(await page.inputValue('#typing'), 'j');

    // Dragging the panel shut clears the flag; the toggle then opens it again.
    // The frame's handle between the main area and the side panel (the work view has its own).
    const handle = await page.locator('.resize-handle[aria-controls="main"]').boundingBox();
    await page.mouse.move(handle.x + handle.width / 2, handle.y + 200);
    await page.mouse.down();
    await page.mouse.move(1270, handle.y + 200, { steps: 10 });
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('[data-panel-id="side"]')?.getAttribute('data-panel-size') === '0.0');
    assert.equal(await page.getAttribute(toggle, 'aria-pressed'), 'false');
    await page.click(toggle);
    await page.waitForFunction(() => document.querySelector('[data-panel-id="side"]')?.getAttribute('data-panel-size') !== '0.0');
    assert.equal(await page.getAttribute(toggle, 'aria-pressed'), 'true');
    assert.deepEqual(frame.errors, []);
  } finally {
    await frame.close();
    await relay.close();
  }
});

test('scripted update statuses drive the card and the required-update modal', async () => {
  const relay = await startRelay(engine.port);
  const updates = {
    status: { state: 'ready', version: '0.2.0', notes: 'Novedades:\n<b>negrita</b> <img src=x onerror="window.injected=1">' },
    installError: 'la firma no es válida',
  };
  const frame = await openFrame(relay, { updates });
  const { page } = frame;
  try {
    const card = page.locator('.update-card[role="status"]');
    await card.waitFor();
    assert.equal(await card.locator('h3').textContent(), 'Hay una versión nueva de Quillory (0.2.0)');
    assert.equal(await card.locator('.update-notes').textContent(), updates.status.notes);
    assert.equal(await card.locator('.update-notes img, .update-notes b').count(), 0);
    await card.getByRole('button', { name: 'Reiniciar ahora' }).click();
    await card.locator('.update-error', { hasText: 'la firma no es válida' }).waitFor();
    assert.equal(await page.evaluate(() => window.injected), undefined);
    await card.getByRole('button', { name: 'Más tarde' }).last().click();
    await card.waitFor({ state: 'detached' });

    updates.status = { state: 'required', version: '0.3.0', progress: 40, ready: false };
    // "ready" polls every 30 s; the page learns of the required update at the next poll.
    const modal = page.getByRole('dialog', { name: 'Actualización necesaria' });
    await modal.waitFor({ timeout: 35000 });
    await modal.getByText('Descargando · 40 %').waitFor();
    const primary = modal.getByRole('button', { name: 'Actualizar y reiniciar' });
    assert.equal(await primary.isDisabled(), true);

    updates.status = { state: 'required', version: '0.3.0', progress: 100, ready: true };
    updates.installError = undefined;
    await page.waitForFunction(() => !document.querySelector('.update-required .btn-primary')?.disabled, null, { timeout: 5000 });
    await primary.click();
    for (let i = 0; i < 20 && !frame.calls.some((c) => c.cmd === 'update_install_and_restart'); i++) await page.waitForTimeout(100);
    assert.equal(frame.calls.filter((c) => c.cmd === 'update_install_and_restart').length, 2);

    updates.status = { state: 'error', message: 'No se pudo descargar la actualización.' };
    await modal.getByRole('button', { name: 'Reintentar' }).waitFor({ timeout: 5000 });
    await modal.getByText('No se pudo descargar la actualización.').waitFor();
    await modal.getByRole('button', { name: 'Descargar desde la página' }).click();
    for (let i = 0; i < 20 && !frame.calls.some((c) => c.cmd === 'plugin:opener|open_url'); i++) await page.waitForTimeout(100);
    const opened = frame.calls.filter((c) => c.cmd === 'plugin:opener|open_url');
    assert.equal(opened.length, 1);
    assert.match(opened[0].args.url, /^https:\/\//);
    assert.deepEqual(frame.errors, []);
  } finally {
    await frame.close();
    await relay.close();
  }
});

test('both themes paint their tokens; screenshots are saved', async () => {
  mkdirSync(artifacts, { recursive: true });
  const relay = await startRelay(engine.port);
  try {
    for (const [theme, background] of [
      ['dark', 'rgb(22, 22, 22)'],
      ['light', 'rgb(250, 250, 250)'],
    ]) {
      const frame = await openFrame(relay, { storage: { 'quillory.theme': theme } });
      await waitOnline(frame.page);
      assert.equal(await frame.page.getAttribute('html', 'data-theme'), theme);
      assert.equal(await frame.page.evaluate(() => getComputedStyle(document.body).backgroundColor), background);
      await frame.page.screenshot({ path: path.join(artifacts, `web-frame-${theme}.png`) });
      await frame.close();
    }
  } finally {
    await relay.close();
  }
});

// The assistant's chat in headless Chromium against the real core-engine, whose language
// model is a loopback stand-in of a chat-completions server: the page sends the
// instruction, runs the local tool the model asks for, posts its result and shows the
// reply; a second run is stopped from the chat.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { repoRoot } from '../scripts/lib/paths.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { startProviderStandIn } from './lib/provider-stand-in.mjs';
import { serveFolder } from './lib/static-server.mjs';
import { closeOnboarding, installBridge, startEngine, startRelay } from './web-frame-harness.mjs';

const webDist = process.env.QUILLORY_WEB_DIST ?? path.join(repoRoot, 'web', 'dist');
let site;
let browser;
let engine;
let relay;
let provider;

before(async () => {
  provider = await startProviderStandIn();
  engine = await startEngine();
  await closeOnboarding(engine);
  await provider.configure(engine);
  relay = await startRelay(engine.port);
  site = await serveFolder(webDist);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await relay?.close();
  await engine?.stop();
  await provider?.close();
});

async function openChat() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await installBridge(page, {
    get_backend_info: () => ({ host: '127.0.0.1', port: relay.port, token: engine.token, pid: engine.pid }),
    'plugin:app|version': () => '0.1.0',
    update_status: () => ({ state: 'none' }),
    'plugin:opener|open_url': () => null,
  });
  await page.goto(`${site.url}/index.html`);
  // The chips are enabled once the providers are loaded and one is configured.
  await page.waitForSelector('.chat-chips .chip-btn:not([disabled])', { timeout: 30000 });
  return { page, errors, close: () => context.close() };
}

async function send(page, text) {
  await page.fill('.chat-input textarea', text);
  await page.press('.chat-input textarea', 'Enter');
}

const lastReply = (page) => page.locator('.chat-bubble.bubble-assistant').last();

test('a run from the chat reads the document through the local tool and shows the reply', async () => {
  provider.turns.push({ text: 'Leo el documento… ', tool: { id: 'call_1', name: 'read_document', input: { mode: 'range' } } }, { text: 'Listo ✓' });
  const { page, errors, close } = await openChat();
  try {
    await send(page, 'Revisa el documento');
    await page.waitForSelector('.work-indicator.is-done', { timeout: 30000 });
    const reply = lastReply(page);
    assert.equal(await reply.locator('.markdown-body').innerText(), 'Leo el documento…\n\nListo ✓');
    assert.equal(await reply.locator('.agent-steps li').innerText(), 'Leyó el documento (vacío)');
    assert.match(await reply.locator('.bubble-time').innerText(), /^Stand In · \d{2}:\d{2}/);
    assert.equal(await page.locator('.work-phase').innerText(), 'Listo');
    assert.equal(await page.locator('.chat-bubble.bubble-user').last().innerText().then((t) => t.includes('Revisa el documento')), true);

    const first = provider.received.at(-2);
    assert.ok(first.messages.some((message) => message.role === 'user' && String(message.content).includes('Revisa el documento')));
    const toolMessage = provider.received.at(-1).messages.find((message) => message.role === 'tool');
    assert.equal(toolMessage.tool_call_id, 'call_1');
    assert.equal(toolMessage.content, '«sin_titulo.docx» está vacío.');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('the stop button cancels a run whose model is still talking', async () => {
  provider.turns.push({ text: 'Pensando mucho', hang: true });
  const { page, errors, close } = await openChat();
  try {
    await send(page, 'Escribe un informe largo');
    await page.waitForFunction(() => document.querySelector('.chat-bubble.bubble-assistant:last-child .markdown-body')?.textContent === 'Pensando mucho', null, { timeout: 30000 });
    await page.click('button[title="Detener"]');
    await page.waitForSelector('.work-indicator.is-done', { timeout: 30000 });
    assert.equal(await page.locator('.work-phase').innerText(), 'Detenido');
    assert.match(await lastReply(page).innerText(), /Respuesta detenida\./);
    assert.equal(await page.locator('button[title="Enviar (Enter)"]').count(), 1);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

// The whole web interface against the real core-engine, as a user goes through it on a
// fresh home: Escape hides the set-up wizard until the next start; the frame comes up, a
// project is created from the project page and its folders show in the explorer; a Word
// document is typed, saved into the project and opened again; a context note is typed and
// autosaved; the automations view stores a new automation and every settings tab opens; the
// assistant, behind a loopback stand-in of an OpenAI-compatible provider, reads the
// document and the pinned note, edits the document and the edit is undone; search by
// meaning, turned on in the settings, lets the project map draw the files; a document
// changed on disk raises the banner and reloads; a document dropped into the project starts
// the automation, whose agent step runs from the pending list; the PDF and a template go
// into the project and the template makes a new copy; a second project shows its own files
// and the switcher goes back. The tests run in order and share the engine, its home and the
// projects; every page fails its test on an uncaught exception or a console error.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { repoRoot } from '../scripts/lib/paths.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { startProviderStandIn } from './lib/provider-stand-in.mjs';
import { serveFolder } from './lib/static-server.mjs';
import { readZipEntry } from './lib/zip-entry.mjs';
import { engineBinary, installBridge, startEngine, startRelay } from './web-frame-harness.mjs';

const webDist = process.env.QUILLORY_WEB_DIST ?? path.join(repoRoot, 'web', 'dist');
const ready = existsSync(engineBinary) && existsSync(path.join(webDist, 'index.html'));
const skip = !ready && 'needs the native core-engine and the web build';

const artifacts = path.join(repoRoot, 'build', 'test-artifacts', 'web-app');
const projectName = 'Informe: Anual';
const folderName = 'Informe- Anual'; // ":" is not kept in folder names
const typedText = 'Acta de la reunión del comité';

let site;
let browser;
let engine;
let relay;
let provider;
let folders;
let failures = 0; // screenshots of failed steps are numbered
let editedVersion; // acta.docx as the assistant's edit saved it
const projectDir = () => path.join(folders, folderName);

before(async () => {
  if (!ready) return;
  mkdirSync(artifacts, { recursive: true });
  folders = mkdtempSync(path.join(tmpdir(), 'quillory-app-'));
  provider = await startProviderStandIn();
  engine = await startEngine();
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
  if (folders) rmSync(folders, { recursive: true, force: true });
});

/** The application page as the shell shows it, with every page error and console error kept. */
async function openApp() {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(`pageerror: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()} @ ${message.location().url}`);
  });
  await installBridge(page, {
    get_backend_info: () => ({ host: '127.0.0.1', port: relay.port, token: engine.token, pid: engine.pid }),
    'plugin:app|version': () => '0.1.0',
    update_status: () => ({ state: 'none' }),
    'plugin:opener|open_url': () => null,
    'plugin:opener|reveal_item_in_dir': () => null,
  });
  await page.goto(`${site.url}/index.html`);
  await page.waitForSelector('.app-root .status-bar');
  await page.waitForFunction(() => !document.querySelector('.status-bar')?.textContent?.includes('Sin conexión'), null, { timeout: 30000 });
  return { page, errors, close: () => context.close() };
}

const wizard = (page) => page.locator('.onboarding-overlay[aria-label="Configuración de Quillory"]');

/**
 * Runs `steps` on a new window of the app, then fails on any error the page logged, less
 * the failed loads of `expectedFailedLoads` addresses, which the page reports itself. With
 * `project` the window waits for the open project's folders and asserts no wizard covers it.
 */
async function inApp(steps, { project = true, expectedFailedLoads = [] } = {}) {
  const { page, errors, close } = await openApp();
  try {
    if (project) {
      await page.locator('.file-explorer .tree-folder[data-path="documentos"]').waitFor({ timeout: 30000 });
      assert.equal(await wizard(page).count(), 0, 'the wizard was closed for good');
    }
    await steps(page).catch(async (failure) => {
      await shot(page, `failed-${++failures}`).catch(() => undefined);
      throw failure;
    });
    const expected = (error) =>
      error.startsWith('console: Failed to load resource') && expectedFailedLoads.some((address) => error.includes(address));
    assert.deepEqual(errors.filter((error) => !expected(error)), []);
  } finally {
    await close();
  }
}

/** Leaves the onboarding wizard with "Terminar después", as a user who sets it up later does. */
async function finishLater(page) {
  await wizard(page).waitFor({ timeout: 15000 });
  await wizard(page).locator('button:has-text("Terminar después")').click();
  await wizard(page).waitFor({ state: 'detached' });
}

/** Opens `file` from the explorer, unfolding its folder when needed. */
async function openFromExplorer(page, file) {
  const row = page.locator(`.tree-row[data-path="${file}"]`);
  if ((await row.count()) === 0) {
    const folder = page.locator(`.tree-folder[data-path="${file.split('/')[0]}"] .tree-toggle`);
    if ((await folder.getAttribute('aria-expanded')) !== 'true') await folder.click();
  }
  await row.locator('.tree-open').click();
}

/** Opens documentos/`name` in the document tab and waits until the tab is bound to it and clean. */
async function openDocument(page, name) {
  await openFromExplorer(page, `documentos/${name}`);
  await page.locator(`.docx-panel .panel-title:has-text("${name}")`).waitFor({ timeout: 20000 });
  assert.equal(await page.locator('.docx-panel .dirty-dot').count(), 0);
}

async function answerPrompt(page, value) {
  const input = page.locator('form.dialog input');
  await input.waitFor();
  await input.fill(value);
  await page.locator('form.dialog').evaluate((form) => form.requestSubmit());
  await page.locator('form.dialog').waitFor({ state: 'detached' });
}

/** Sends an instruction from the chat and waits for the run to end. */
async function askAssistant(page, text) {
  await page.waitForSelector('.chat-chips .chip-btn:not([disabled])', { timeout: 30000 });
  await page.fill('.chat-input textarea', text);
  await page.press('.chat-input textarea', 'Enter');
  await page.waitForSelector('.work-indicator.is-done', { timeout: 30000 });
}

const lastReply = (page) => page.locator('.chat-bubble.bubble-assistant').last();
const toolResult = (id) => provider.received.at(-1).messages.find((message) => message.tool_call_id === id)?.content;

async function waitFor(check, what, timeout = 15000) {
  const start = Date.now();
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() - start > timeout) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

async function backendJson(apiPath) {
  const reply = await fetch(`http://127.0.0.1:${engine.port}${apiPath}`, { headers: { 'X-Auth-Token': engine.token } });
  assert.equal(reply.status, 200, apiPath);
  return reply.json();
}

const actaFile = () => path.join(projectDir(), 'documentos', 'acta.docx');
const actaXml = () => readZipEntry(readFileSync(actaFile()), 'word/document.xml').toString('utf8');
const shot = (page, name) => page.screenshot({ path: path.join(artifacts, `${name}.png`) });
const statusBar = (page) => page.textContent('.status-bar');
const activity = (label) => `nav[aria-label="Navegación principal"] button[aria-label^="${label}"]`;
// Without a key the default embeddings provider cannot list its models; the settings say so.
const vercelEmbeddingModels = '/api/llm/providers/vercel/models?type=embedding';

test('Escape hides the set-up wizard of a fresh home for this session only: the next start shows it again', { skip }, async () => {
  const escaped = async (page) => {
    await wizard(page).waitFor({ timeout: 15000 });
    await page.keyboard.press('Escape');
    await wizard(page).waitFor({ state: 'detached' });
    assert.equal((await backendJson('/api/onboarding')).closed, false, 'Escape stored nothing');
  };
  await inApp(escaped, { project: false });
  await inApp((page) => wizard(page).waitFor({ timeout: 15000 }), { project: false });
});

test('a fresh home shows the frame; a project created from the page lists its folders in the explorer', { skip }, () =>
  inApp(
    async (page) => {
      assert.equal(await page.locator('nav[aria-label="Navegación principal"]').count(), 1);
      assert.match(await statusBar(page), /Sin proyecto/);
      await finishLater(page); // a fresh home opens the set-up wizard

      const name = page.locator('input[placeholder="Ej. Contratos Acme SAS"]');
      await name.waitFor({ timeout: 30000 });
      await name.fill(projectName);
      await page.locator('.new-project-form input[spellcheck="false"]').fill(folders);
      await page.click('button:has-text("Crear proyecto")');
      await finishLater(page); // a new project shows the wizard's project step

      for (const folder of ['contexto', 'documentos', 'imagenes', 'plantillas']) {
        await page.locator(`.file-explorer .tree-folder[data-path="${folder}"]`).waitFor({ timeout: 15000 });
        assert.ok(statSync(path.join(projectDir(), folder)).isDirectory(), folder);
      }
      assert.match(await statusBar(page), new RegExp(projectName));
      assert.doesNotMatch(await statusBar(page), /Sin proyecto/);
    },
    { project: false },
  ),
);

test('a new document typed in the document tab is saved into documentos/ and opens again with its text', { skip }, async () => {
  await inApp(async (page) => {
    await page.click('button[title="Nuevo documento Word"]');
    const canvas = page.locator('.docx-editor-mount canvas[data-page-num="1"]');
    await canvas.waitFor({ timeout: 30000 });
    await page.locator('.editor-overlay').waitFor({ state: 'detached', timeout: 30000 });
    const box = await canvas.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + 120);
    await page.keyboard.type(typedText);
    await page.waitForSelector('.docx-panel .dirty-dot');
    await page.waitForFunction(() => document.querySelector('.status-bar')?.textContent?.includes('6 palabras'), null, { timeout: 10000 });
    await shot(page, 'typed-document');

    await page.keyboard.press('Control+s');
    await answerPrompt(page, 'acta'); // the name proposed for an unbound document is replaced
    await page.locator('.docx-panel .panel-title:has-text("acta.docx")').waitFor();
    await page.locator('.docx-panel .dirty-dot').waitFor({ state: 'detached' });
    assert.match(actaXml(), new RegExp(typedText));
    await page.locator('.tree-row[data-path="documentos/acta.docx"]').waitFor();
  });

  // A new window starts on a blank document; the saved one opens from the explorer.
  await inApp(async (page) => {
    await openDocument(page, 'acta.docx');
    await page.waitForFunction(() => document.querySelector('.status-bar')?.textContent?.includes('6 palabras'));
  });
});

test('a context note typed in the markdown editor is autosaved to contexto/ and shows again', { skip }, async () => {
  const note = path.join(projectDir(), 'contexto', 'cliente.md');
  const line = 'Prefiere recibir los informes por correo.';
  await inApp(async (page) => {
    const folder = page.locator('.tree-folder[data-path="contexto"]');
    await folder.hover();
    await folder.locator('button[title="Nueva nota (.md) aquí"]').click();
    await answerPrompt(page, 'cliente');
    const editor = page.locator('.tab-pane.is-visible .ProseMirror');
    await editor.waitFor({ timeout: 20000 });
    await editor.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(line);
    await waitFor(() => existsSync(note) && readFileSync(note, 'utf8').includes(line), 'the autosaved note');
  });

  await inApp(async (page) => {
    await openFromExplorer(page, 'contexto/cliente.md');
    await page.locator(`.tab-pane.is-visible .ProseMirror:has-text("${line}")`).waitFor({ timeout: 20000 });
  });
});

test('the automations view saves a new automation and every settings tab opens', { skip }, () =>
  inApp(
    async (page) => {
      await page.click(activity('Automatizaciones'));
      await page.locator('.main-view.is-visible .automations-title:has-text("Automatizaciones de")').waitFor({ timeout: 15000 });
      await page.click('.main-view.is-visible button:has-text("Nueva automatización")');
      await page.locator('.automation-editor').getByRole('textbox', { name: 'Nombre', exact: true }).fill('Revisar contratos nuevos');
      await page.locator('.automation-editor textarea').first().fill('Revisa el contrato y marca lo que falte.');
      await page.click('.automation-editor button[type="submit"]');
      await page.locator('.automation-entry:has-text("Revisar contratos nuevos")').waitFor({ timeout: 15000 });
      const { active } = await backendJson('/api/projects');
      const { automations } = await backendJson(`/api/projects/${encodeURIComponent(active)}/automations`);
      assert.deepEqual(automations.map((automation) => automation.name), ['Revisar contratos nuevos']);

      await page.click(activity('Ajustes'));
      const tabs = page.locator('.settings-tabs [role="tab"]');
      await tabs.first().waitFor();
      const count = await tabs.count();
      assert.ok(count >= 3, `settings tabs: ${count}`);
      for (let index = 0; index < count; index++) {
        await tabs.nth(index).click();
        await page.waitForFunction((i) => document.querySelectorAll('.settings-tabs [role="tab"]')[i]?.getAttribute('aria-selected') === 'true', index);
        await page.waitForTimeout(300); // let each tab's loads answer
        assert.ok((await page.locator('.settings-column').innerText()).trim().length > 0, `tab ${index} is empty`);
      }
      await page.click('.settings-tabs [role="tab"]:has-text("Avanzado")');
      await page
        .locator('.settings-column:has-text("No se pudieron cargar los modelos de Vercel AI Gateway: Falta la clave de Vercel AI Gateway.")')
        .waitFor();
    },
    { expectedFailedLoads: [vercelEmbeddingModels] },
  ),
);

test('the assistant reads the saved document and the pinned note, edits the document, and its edit is undone', { skip }, async () => {
  await provider.configure(engine);
  await inApp(async (page) => {
    await openDocument(page, 'acta.docx');
    provider.turns.push(
      { text: 'Leo el documento… ', tool: { id: 'call_1', name: 'read_document', input: { mode: 'range' } } },
      { text: 'El acta está lista.' },
    );
    await askAssistant(page, 'Revisa el acta');
    assert.match(await lastReply(page).locator('.markdown-body').innerText(), /El acta está lista\./);
    assert.match(toolResult('call_1'), new RegExp(typedText));
    // The context note of the earlier test is pinned, so the model sees it with the instruction.
    const instructions = provider.received.at(-2).messages.find((message) => message.role === 'system');
    assert.match(String(instructions?.content), /Prefiere recibir los informes por correo\./);

    // An edit by the assistant reaches the editor and, saved, the disk; undoing the reply takes it back.
    provider.turns.push(
      { tool: { id: 'call_2', name: 'replace_text', input: { search: 'comité', replacement: 'consejo' } } },
      { text: 'Cambiado.' },
    );
    await askAssistant(page, 'Cambia comité por consejo');
    const changes = lastReply(page).locator('.changes');
    await changes.locator('.change-summary:has-text("1 reemplazo")').waitFor();
    await page.locator('.docx-panel .dirty-dot').waitFor();
    await page.locator('.docx-panel button:has-text("Guardar")').click();
    await page.locator('.docx-panel .dirty-dot').waitFor({ state: 'detached' });
    assert.match(actaXml(), /Acta de la reunión del consejo/);
    editedVersion = readFileSync(actaFile());

    await changes.locator('button:has-text("Deshacer cambios")').click();
    await changes.locator('.changes-hint:has-text("Cambios deshechos.")').waitFor();
    await page.locator('.docx-panel button:has-text("Guardar")').click();
    await waitFor(() => actaXml().includes(typedText), 'the undone edit on disk');
  });
});

test('the map asks for search by meaning; turned on in the settings, it draws the files and opens the document', { skip }, () =>
  inApp(
    async (page) => {
      const openMap = async () => {
        await page.click(activity('Mapa'));
        const map = page.locator('.project-map[role="dialog"][aria-label="Mapa del proyecto"]');
        await map.waitFor({ timeout: 15000 });
        return map;
      };
      let map = await openMap();
      await map.locator(':text("la búsqueda por significado está apagada")').waitFor({ timeout: 15000 });
      await map.locator('button:has-text("Ir a Ajustes › Avanzado")').click();
      await map.waitFor({ state: 'detached' });

      // The stand-in is an OpenAI endpoint (the assistant's test set its key): its embedding model.
      const card = page.locator('.main-view.is-visible .embeddings-card');
      await card.waitFor();
      await card.getByLabel('Proveedor').selectOption('openai');
      const models = card.getByLabel('Modelo de embeddings');
      await models.locator(`option[value="${provider.embeddingModel}"]`).waitFor({ state: 'attached' });
      await models.selectOption(provider.embeddingModel);
      await card.getByRole('switch', { name: 'Activar la búsqueda por significado' }).click();
      await card.getByRole('switch', { name: 'Desactivar la búsqueda por significado' }).waitFor();

      map = await openMap();
      const node = (name) => map.locator('.map-node', { has: page.locator('title', { hasText: name }) });
      await node('acta.docx').waitFor({ timeout: 30000 });
      assert.equal(await node('cliente.md').count(), 1);
      await shot(page, 'project-map');

      await node('acta.docx').locator('.map-shape').click();
      await map.locator('.map-details button:has-text("Abrir")').click();
      await map.waitFor({ state: 'detached' });
      await page.locator('.docx-panel .panel-title:has-text("acta.docx")').waitFor({ timeout: 20000 });
      assert.equal(await page.locator('.docx-panel .dirty-dot').count(), 0);
    },
    { expectedFailedLoads: [vercelEmbeddingModels] },
  ),
);

test('a document changed on disk while open raises the banner, and "Recargar" shows the new text', { skip }, () =>
  inApp(async (page) => {
    await openDocument(page, 'acta.docx');
    // Another program writes the version the assistant's edit saved earlier.
    writeFileSync(actaFile(), editedVersion);
    const banner = page.locator('.docx-panel .doc-banner');
    await banner.locator(':text("acta.docx cambió fuera de la app.")').waitFor({ timeout: 20000 });
    await banner.locator('button:has-text("Recargar")').click();
    await banner.waitFor({ state: 'detached' });
    assert.equal(await page.locator('.docx-panel .dirty-dot').count(), 0);

    provider.turns.push({ tool: { id: 'call_3', name: 'read_document', input: { mode: 'range' } } }, { text: 'Leído.' });
    await askAssistant(page, 'Lee el acta otra vez');
    assert.match(toolResult('call_3'), /Acta de la reunión del consejo/);
  }),
);

test('a document dropped into the project starts the automation; its agent step runs from the pending list', { skip }, () =>
  inApp(async (page) => {
    // The automation of the earlier test watches the project's main folder for new documents.
    writeFileSync(path.join(projectDir(), 'propuesta.docx'), readFileSync(actaFile()));
    const chip = page.locator('.status-bar .pending-chip');
    await page.locator('.status-bar .pending-chip:has-text("1 automatización pendiente")').waitFor({ timeout: 20000 });
    await chip.click();
    const run = page.locator('.main-view.is-visible .pending-run:has-text("Revisar contratos nuevos")');
    await run.waitFor();
    await shot(page, 'pending-run');

    provider.turns.push({ text: 'Contrato revisado.' });
    await run.locator('button:has-text("Ejecutar")').click();
    await chip.waitFor({ state: 'detached', timeout: 30000 });
    assert.deepEqual((await backendJson('/api/automations/pending')).pending, []);
    const request = provider.received.at(-1).messages.find((message) => message.role === 'user');
    assert.match(String(request.content), /Revisa el contrato y marca lo que falte\./);
    assert.match(await lastReply(page).innerText(), /Contrato revisado\./);

    // The step's output, a new document named by the date, is open and saved in documentos/.
    const title = await page.locator('.docx-panel .panel-title').innerText();
    assert.match(title, /^\d{4}-\d{2}-\d{2}\.docx$/);
    assert.ok(existsSync(path.join(projectDir(), 'documentos', title)), title);
    await page.click(activity('Automatizaciones'));
    await page.locator('.main-view.is-visible .pending-runs:has-text("No hay nada esperando.")').waitFor();
  }),
);

test('the document\'s PDF and template go into the project; a new document from the template is an unbound copy', { skip }, () =>
  inApp(async (page) => {
    await openDocument(page, 'acta.docx');
    const menuItem = (label) => page.locator(`[role="menu"] [role="menuitem"]:has-text("${label}")`);
    const moreActions = () => page.click('.docx-panel button[title="Más acciones"]');

    await moreActions();
    await menuItem('Exportar a PDF').click();
    await page.locator('.docx-panel .save-notice:has-text("PDF guardado: acta.pdf")').waitFor({ timeout: 30000 });
    const pdf = readFileSync(path.join(projectDir(), 'documentos', 'acta.pdf'));
    assert.equal(pdf.subarray(0, 5).toString('latin1'), '%PDF-');

    await moreActions();
    await menuItem('Guardar como plantilla…').click();
    await answerPrompt(page, 'acta (plantilla).docx');
    await page.locator('.docx-panel .save-notice:has-text("Plantilla guardada: acta (plantilla).docx")').waitFor();
    const template = readZipEntry(readFileSync(path.join(projectDir(), 'plantillas', 'acta (plantilla).docx')), 'word/document.xml');
    assert.match(template.toString('utf8'), /Acta de la reunión del consejo/); // as the reload of the earlier test left it
    await page.locator('.docx-panel .panel-title:has-text("acta.docx")').waitFor(); // still bound to its own file

    await page.click('.docx-panel button[title="Documento nuevo"]');
    await menuItem('acta (plantilla)').click();
    await page.locator('.docx-panel .panel-title:has-text("acta (plantilla) - copia.docx")').waitFor({ timeout: 20000 });
    await page.locator('.docx-panel .file-pill:has-text("sin guardar")').waitFor();
    await page.waitForFunction(() => document.querySelector('.status-bar')?.textContent?.includes('6 palabras'));
  }),
);

test('a second project from the switcher shows its own files; the open document stays, unbound; switching back lists the first', { skip }, () =>
  inApp(async (page) => {
    await openDocument(page, 'acta.docx');
    const menuItem = (label) => page.locator(`[role="menu"] [role="menuitem"]:has-text("${label}")`);
    await page.click('.project-switcher');
    await menuItem('Nuevo proyecto…').click();
    await page.locator('input[placeholder="Ej. Contratos Acme SAS"]').fill('Segundo');
    await page.locator('.new-project-form input[spellcheck="false"]').fill(folders);
    await page.click('button:has-text("Crear proyecto")');
    await finishLater(page); // the wizard shows the new project's step again

    await page.locator('.project-switcher:has-text("Segundo")').waitFor();
    assert.match(await statusBar(page), /Segundo/);
    await page.locator('.file-explorer .tree-folder[data-path="documentos"]').waitFor();
    assert.equal(await page.locator('.tree-row[data-path="documentos/acta.docx"], .tree-row[data-path="propuesta.docx"]').count(), 0);
    assert.ok(statSync(path.join(folders, 'Segundo', 'documentos')).isDirectory());
    // The tabs close; the document stays in the editor under its name but unbound.
    await shot(page, 'second-project');
    assert.match(await statusBar(page), /acta\.docx/);
    const title = page.locator('.docx-panel .panel-title');
    assert.equal(await title.textContent(), 'acta.docx');
    assert.equal(await title.getAttribute('title'), 'Sin guardar');

    await page.click('.project-switcher');
    await menuItem(projectName).click();
    await page.locator(`.project-switcher:has-text("${projectName}")`).waitFor();
    await page.locator('.tree-row[data-path="propuesta.docx"]').waitFor();
    assert.match(await statusBar(page), new RegExp(projectName));
  }),
);

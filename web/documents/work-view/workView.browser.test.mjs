// The work view in headless Chromium against the real core-engine: creating a project from
// the project page, a note from the explorer that the real markdown editor saves to disk,
// a rename that moves the file and closes its tab, a drag onto a folder and the trash.
// Screenshots go to build/test-artifacts/work-view/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { repoRoot } from '../../../scripts/lib/paths.mjs';
import { launchBrowser } from '../../../e2e/lib/browser.mjs';
import { serveFolder } from '../../../e2e/lib/static-server.mjs';
import { engineBinary, installBridge, startEngine, startRelay } from '../../../e2e/web-frame-harness.mjs';

const distDir = process.env.QUILLORY_WEB_DIST ?? path.join(repoRoot, 'web', 'dist');
const artifacts = path.join(repoRoot, 'build', 'test-artifacts', 'work-view');
const ready = existsSync(engineBinary) && existsSync(path.join(distDir, 'index.html'));

let site;
let browser;
let engine;
let relay;
let folders;

before(async () => {
  if (!ready) return;
  folders = mkdtempSync(path.join(tmpdir(), 'quillory-work-view-'));
  site = await serveFolder(distDir);
  browser = await launchBrowser();
  engine = await startEngine();
  // The engine answers only the shell's origin; the relay speaks for the test page.
  relay = await startRelay(engine.port);
  mkdirSync(artifacts, { recursive: true });
});

after(async () => {
  await relay?.close();
  await engine?.stop();
  await browser?.close();
  await site?.close();
  if (folders) rmSync(folders, { recursive: true, force: true });
});

/** The set-up wizard opens at start and after a project is created; this test leaves it for later. */
async function closeWizard(page) {
  const later = page.locator('.onboarding-overlay button:has-text("Terminar después")');
  try {
    await later.waitFor({ timeout: 5000 });
  } catch {
    return;
  }
  await later.click();
  await page.locator('.onboarding-overlay').waitFor({ state: 'detached' });
}

async function waitForFile(file, wanted, timeout = 10000) {
  const start = Date.now();
  for (;;) {
    const text = existsSync(file) ? readFileSync(file, 'utf8') : null;
    if (wanted(text)) return text;
    if (Date.now() - start > timeout) throw new Error(`${file} never became as expected; it holds ${JSON.stringify(text)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test('a project, a note typed in the markdown editor, a rename, a drag onto a folder and the trash reach the disk', { skip: !ready && 'needs the native build and web/dist' }, async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await installBridge(page, {
    get_backend_info: () => ({ host: '127.0.0.1', port: relay.port, token: engine.token, pid: engine.pid }),
    'plugin:app|version': () => '0.1.0',
    update_status: () => ({ state: 'none' }),
    'plugin:opener|reveal_item_in_dir': () => null,
  });
  try {
    await page.goto(`${site.url}/index.html`);

    // No project yet: the project page offers the new-project form.
    const name = page.locator('input[placeholder="Ej. Contratos Acme SAS"]');
    await name.waitFor({ timeout: 30000 });
    await closeWizard(page);
    await name.fill('Obra: Norte');
    await page.locator('.new-project-form input[spellcheck="false"]').fill(folders);
    assert.equal(await page.textContent('.new-project-target'), `Se creará ${folders}/Obra- Norte`);
    await page.click('button:has-text("Crear proyecto")');
    await closeWizard(page);
    // Opening the project empties the tabs; its page is one menu choice away.
    await page.waitForSelector('.project-switcher:has-text("Obra: Norte")');
    assert.match(await page.textContent('.tab-body'), /Abre un archivo desde el explorador o crea un documento\./);
    await page.click('.project-switcher');
    await page.click('[role="menuitem"]:has-text("Ajustes del proyecto")');
    await page.waitForSelector('.project-heading');
    assert.equal(await page.textContent('.project-heading .panel-title'), 'Obra: Norte');
    const projectDir = path.join(folders, 'Obra- Norte');
    assert.ok(existsSync(projectDir));
    await page.screenshot({ path: path.join(artifacts, 'project-page.png') });

    // A note at the root opens in its tab with the real markdown editor; typing is saved.
    await page.click('button[title="Nueva nota (.md) en la carpeta principal"]');
    await page.locator('form.dialog input').fill('ideas');
    await page.locator('form.dialog').evaluate((form) => form.requestSubmit());
    const editor = page.locator('.tab-pane.is-visible .crepe-mount-target .ProseMirror');
    await editor.waitFor({ timeout: 20000 });
    assert.equal(await page.textContent('.tab.is-active .tab-label'), 'ideas.md');
    await editor.click();
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Primera línea del acta');
    const note = path.join(projectDir, 'ideas.md');
    await waitForFile(note, (text) => text?.includes('Primera línea del acta'));
    await page.screenshot({ path: path.join(artifacts, 'markdown-pane.png') });

    // Switching tabs right after typing writes the pending text on the way out.
    await page.keyboard.type(' y la segunda');
    await page.click('.tab[data-tab="project"] [role="tab"]');
    await waitForFile(note, (text) => text?.includes('y la segunda'), 2000);

    // Renaming the note in the explorer moves the file and closes its tab.
    await page.click('.tab[data-tab="md:ideas.md"] [role="tab"]');
    const row = page.locator('.tree-row[data-path="ideas.md"]');
    await row.hover();
    await row.locator('button[title="Renombrar"]').click();
    await page.locator('form.dialog input').fill('acta final');
    await page.locator('form.dialog').evaluate((form) => form.requestSubmit());
    await page.waitForSelector('.tree-row[data-path="acta final.md"]');
    assert.ok(existsSync(path.join(projectDir, 'acta final.md')));
    assert.ok(!existsSync(note));
    assert.equal(await page.locator('.tab[data-tab="md:ideas.md"]').count(), 0);
    await page.screenshot({ path: path.join(artifacts, 'explorer.png') });

    // Dragging the note onto a folder moves it there; the trash takes it out of the project.
    await page.locator('.tree-row[data-path="acta final.md"]').dragTo(page.locator('.tree-folder[data-path="documentos"]'));
    const moved = page.locator('.tree-row[data-path="documentos/acta final.md"]');
    await moved.waitFor();
    assert.ok(existsSync(path.join(projectDir, 'documentos', 'acta final.md')));
    await moved.hover();
    await moved.locator('button[title="Mover a la papelera"]').click();
    await page.click('form.dialog button:has-text("Mover a la papelera")');
    await moved.waitFor({ state: 'detached' });
    assert.ok(!existsSync(path.join(projectDir, 'documentos', 'acta final.md')));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

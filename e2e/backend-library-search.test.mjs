// The assistant's project search through the real core-engine: a .docx written by a word
// processor and a note are uploaded through the file API, the model (a loopback stand-in
// that also makes the embeddings) calls search_library, and the passage it gets back
// cites the document. First by meaning, with a query that shares no word with the
// passage, then, for a confidential project, by words.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { events, haveEngine, startEngine } from './backend-harness.mjs';
import { startProviderStandIn } from './lib/provider-stand-in.mjs';
import { haveOffice } from './lib/office.mjs';

const skip = (!haveEngine && 'core-engine not built') || (!haveOffice() && 'soffice is not installed');

const GUARANTEE = 'El fabricante repara sin costo cualquier defecto durante dos años.';
const PAYMENT = 'El cliente paga cada factura a treinta días de su fecha.';

let engine;
let provider;
let project;
let work;

/** The agreement as LibreOffice writes it from a page with two headed sections. */
function agreementDocx() {
  const html = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Acuerdo</title></head><body>
<h1>Condiciones de pago</h1><p>${PAYMENT}</p>
<h1>Garantía</h1><p>${GUARANTEE}</p></body></html>`;
  writeFileSync(path.join(work, 'acuerdo.html'), html);
  execFileSync('soffice', [`-env:UserInstallation=file://${path.join(work, 'profile')}`, '--headless', '--infilter=HTML (StarWriter)',
    '--convert-to', 'docx:MS Word 2007 XML', '--outdir', work, path.join(work, 'acuerdo.html')], { stdio: 'ignore', timeout: 180_000 });
  return readFileSync(path.join(work, 'acuerdo.docx'));
}

const api = (method, apiPath, body, type = 'application/json') =>
  fetch(`${engine.base}${apiPath}`, {
    method,
    headers: engine.headers(body === undefined ? undefined : type),
    body: body === undefined ? undefined : type === 'application/json' ? JSON.stringify(body) : body,
  });

async function json(reply) {
  if (!reply.ok) assert.fail(`${reply.status} ${await reply.text()}`);
  return reply.status === 204 ? undefined : reply.json();
}

before(async () => {
  if (skip) return;
  work = mkdtempSync(path.join(os.tmpdir(), 'quillory-e2e-search-'));
  const docx = agreementDocx();
  provider = await startProviderStandIn();
  engine = await startEngine();
  await provider.configure({ port: new URL(engine.base).port, token: engine.token });
  ({ project } = await json(await api('POST', '/api/projects', { path: path.join(work, 'Acuerdos'), create: true, name: 'Acuerdos' })));
  await json(await api('POST', `/api/projects/${project.id}/activate`));
  const put = async (rel, bytes, type) => json(await api('PUT', `/api/projects/${project.id}/file?path=${encodeURIComponent(rel)}`, bytes, type));
  await put('documentos/acuerdo.docx', docx, 'application/octet-stream');
  await put('contexto/reunion.md', '# Reunión\n\nAcordamos revisar el presupuesto en junio.\n', 'text/markdown; charset=utf-8');
  await json(await api('PUT', '/api/library/embeddings', { enabled: true, provider: 'openai', model: provider.embeddingModel }));
});

after(async () => {
  await engine?.stop();
  await provider?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

/** One run in which the model searches once, then answers; its events and what the model read back. */
async function searchRun(t, query) {
  provider.turns.push({ tool: { id: 'busca_1', name: 'search_library', input: { query } } }, { text: 'Según el acuerdo, sí.' });
  const before = provider.received.length;
  const { runId } = await json(await api('POST', '/api/agent/runs', {
    provider: 'openai',
    messages: [{ role: 'user', content: '¿Qué dice el acuerdo de las reparaciones?' }],
    document: { name: '', text: '', variables: [], outline: '', pending: [] },
    contextFiles: [],
    images: [],
    conversationId: 'c1',
  }));
  const seen = [];
  const stream = await api('GET', `/api/agent/runs/${encodeURIComponent(runId)}/events?after=0`);
  for await (const event of events(stream)) seen.push(event);
  const steps = seen.filter((event) => event.type.startsWith('step.'));
  t.diagnostic(`events: ${JSON.stringify(steps)}`);
  assert.equal(seen.at(-1).type, 'run.completed', JSON.stringify(seen.at(-1)));
  assert.deepEqual(steps.map((event) => [event.type, event.tool.name, event.tool.input.query]), [
    ['step.started', 'search_library', query],
    ['step.completed', 'search_library', query],
  ]);
  const answer = provider.received[before + 1].messages.find((message) => message.role === 'tool');
  t.diagnostic(`tool result read by the model: ${JSON.stringify(answer.content)}`);
  return { completed: steps[1], read: answer.content };
}

const reversedWords = (text) => text.split(' ').map((word) => [...word].reverse().join('')).join(' ');

test('search_library finds the .docx passage by meaning, citing file, heading and paragraph', { skip }, async (t) => {
  // The same letters as the passage and its heading, not one word in common with them:
  // only the vectors can bring them together.
  const query = reversedWords(`Garantía ${GUARANTEE}`);
  const { completed, read } = await searchRun(t, query);
  assert.equal(completed.ok, true);
  assert.match(completed.summary, /^\d+ pasajes? en el proyecto \(por significado\)$/);
  assert.match(read, /^Búsqueda por significado de «/);
  assert.match(read, new RegExp(`\\[1\\] documentos/acuerdo\\.docx · «Garantía» · párrafo \\d+\\n${GUARANTEE}`));
});

test('for a confidential project search_library goes by words and sends nothing out', { skip }, async (t) => {
  const meta = await json(await api('PUT', `/api/projects/${project.id}/meta`, { semanticSearch: false }));
  assert.equal(meta.meta.semanticSearch, false);
  const embeddings = provider.embeddingInputs.length;

  const byWords = await searchRun(t, 'defectos del fabricante');
  assert.equal(byWords.completed.summary, '1 pasaje en el proyecto (por palabras)');
  assert.match(byWords.read, new RegExp(`\\[1\\] documentos/acuerdo\\.docx · «Garantía» · párrafo \\d+\\n${GUARANTEE}`));
  assert.ok(!byWords.read.includes(PAYMENT));

  // Without vectors the reversed words find nothing.
  const noWords = await searchRun(t, reversedWords(`Garantía ${GUARANTEE}`));
  assert.match(noWords.read, /^No se encontró nada sobre «.*» en el proyecto \(búsqueda por palabras\)\.$/);
  assert.equal(provider.embeddingInputs.length, embeddings);

  const status = await json(await api('GET', `/api/projects/${project.id}/index`));
  t.diagnostic(`index status: ${JSON.stringify(status)}`);
  assert.deepEqual({ provider: status.provider, pending: status.pending, errors: status.errors, files: status.files },
    { provider: '', pending: 0, errors: [], files: 2 });
});

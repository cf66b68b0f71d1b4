// The real core-engine with loopback stand-ins of a chat-completions provider and of a
// SearXNG instance: web search is offered to the model only once it is set up on its
// skill, and an automation's agent step gives its run the step's context files, the
// arriving Word document (made by LibreOffice) and its web switch.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { events, haveEngine, startEngine } from './backend-harness.mjs';
import { startProviderStandIn } from './lib/provider-stand-in.mjs';

const skip = !haveEngine && 'core-engine not built';

let engine;
let provider;
let searx;
const searches = [];

before(async () => {
  if (!haveEngine) return;
  searx = createServer((request, response) => {
    const url = new URL(request.url, 'http://x');
    searches.push({ path: url.pathname, q: url.searchParams.get('q'), format: url.searchParams.get('format') });
    response.writeHead(200, { 'Content-Type': 'application/json' }).end(
      JSON.stringify({
        query: url.searchParams.get('q'),
        results: [{ url: 'https://tarifas.example/plan', title: 'Tarifas del plan básico', content: '12 euros al mes', engine: 'x' }],
      }),
    );
  });
  await new Promise((resolve) => searx.listen(0, '127.0.0.1', resolve));
  provider = await startProviderStandIn();
  engine = await startEngine();
  await provider.configure(engine);
});

after(async () => {
  await engine?.stop();
  await provider?.close();
  searx?.close();
});

const call = async (method, apiPath, body) => {
  const reply = await fetch(`${engine.base}${apiPath}`, {
    method,
    headers: engine.headers(body === undefined ? undefined : 'application/json'),
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await reply.text();
  return { status: reply.status, body: text ? JSON.parse(text) : undefined };
};

/** Starts a run and reads its stream to the end. */
async function run(request) {
  const started = await call('POST', '/api/agent/runs', {
    provider: 'openai',
    messages: [{ role: 'user', content: 'Averigua la tarifa' }],
    document: { name: 'informe.docx', text: '', variables: [], outline: '', pending: [] },
    contextFiles: [],
    images: [],
    conversationId: 'c1',
    ...request,
  });
  assert.equal(started.status, 200, JSON.stringify(started.body));
  const stream = await fetch(`${engine.base}/api/agent/runs/${started.body.runId}/events?after=0`, { headers: engine.headers() });
  const seen = [];
  for await (const event of events(stream)) seen.push(event);
  return seen;
}

const toolNames = (body) => new Set(body.tools.map((tool) => tool.function.name));

test('web search is offered only once a search service is set up on its skill', { skip }, async (t) => {
  const offered = [];
  const hello = () => (body) => {
    offered.push(toolNames(body));
    return { text: 'Hola.' };
  };

  provider.turns.push(hello());
  await run();
  const skill = async () => (await call('GET', '/api/skills')).body.skills.find((item) => item.id === 'web_search');
  assert.equal((await skill()).configured, false);

  const address = `http://127.0.0.1:${searx.address().port}`;
  assert.equal((await call('PUT', '/api/skills/web_search/settings', { protocol: 'searxng', address })).status, 200);
  assert.equal((await call('PUT', '/api/llm/preferences', { research: { orchestrator: false, judge: 'zelk' } })).status, 204);
  assert.deepEqual((await skill()).search, { protocol: 'searxng', address, hasKey: false, configured: true });
  provider.turns.push((body) => {
    offered.push(toolNames(body));
    return { tool: { id: 'w1', name: 'web_search', input: { query: 'tarifa plan básico' } } };
  }, { text: 'La tarifa es de 12 euros al mes.' });
  const searched = await run();

  assert.equal((await call('PUT', '/api/llm/preferences', { research: { orchestrator: true, judge: 'zelk' } })).status, 204);
  provider.turns.push(hello());
  await run();
  assert.equal((await call('DELETE', '/api/skills/web_search/settings')).status, 200);
  provider.turns.push(hello());
  await run();

  const web = offered.map((names) => ['web_search', 'investigate'].filter((name) => names.has(name)));
  assert.deepEqual(web, [[], ['web_search'], ['investigate'], []]);
  assert.deepEqual(searches, [{ path: '/search', q: 'tarifa plan básico', format: 'json' }]);
  const step = searched.find((event) => event.type === 'step.completed');
  assert.equal(step.ok, true);
  assert.match(JSON.stringify(provider.received.at(-3).messages.at(-1)), /Tarifas del plan básico\\n  https:\/\/tarifas.example\/plan/);
  t.diagnostic(`tools with web: ${JSON.stringify(web)}; search requests: ${JSON.stringify(searches)}`);
  t.diagnostic(`web_search step: ${JSON.stringify(step)}`);
});

/** A Word document written by LibreOffice from a small HTML page (without blocking the event loop). */
async function officeDocx(dir, name, html) {
  const source = path.join(dir, `${name}.html`);
  writeFileSync(source, html);
  const args = [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', 'docx:MS Word 2007 XML', '--outdir', dir, source];
  await promisify(execFile)('soffice', args, { timeout: 180000 });
  return path.join(dir, `${name}.docx`);
}

test('an automation agent step gives its run its context files, the arriving document and its web switch', { skip, timeout: 240000 }, async (t) => {
  const scratch = mkdtempSync(path.join(tmpdir(), 'quillory-step-'));
  try {
    const docx = await officeDocx(
      scratch,
      'pedido',
      '<html><body><h1>Pedido 42</h1><p>ACME pide 300 sillas de roble para el 15 de marzo.</p></body></html>',
    );
    const folder = path.join(engine.home, 'Pedidos');
    const added = await call('POST', '/api/projects', { path: folder, create: true, name: 'Pedidos' });
    assert.equal(added.status, 200, JSON.stringify(added.body));
    const project = added.body.project.id;
    writeFileSync(path.join(folder, 'contexto', 'guia.md'), 'Responde siempre con tono formal y firma como Ventas.');
    const base = `/api/projects/${encodeURIComponent(project)}/automations`;
    const created = await call('POST', base, {
      name: 'Pedidos nuevos',
      enabled: true,
      trigger: { type: 'file', folder: 'entrada', on: 'created', kinds: ['docx'] },
      conditions: [],
      steps: [
        {
          type: 'agent',
          source: 'blank',
          output: 'documentos/respuesta-{{file.name}}.docx',
          instruction: 'Redacta la respuesta al pedido {{file.name}}.',
          contextFiles: ['contexto/guia.md'],
          research: true,
        },
      ],
    });
    assert.equal(created.status, 200, JSON.stringify(created.body));

    mkdirSync(path.join(folder, 'entrada'), { recursive: true });
    copyFileSync(docx, path.join(folder, 'entrada', 'pedido.docx'));
    let pending = [];
    for (let i = 0; i < 200 && pending.length === 0; i++) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      pending = (await call('GET', '/api/automations/pending')).body.pending;
    }
    assert.equal(pending.length, 1, 'the arriving document prepared a run');
    const runId = pending[0].run.id;
    const started = await call('POST', `${base}/runs/${runId}/steps/0/start`);
    assert.equal(started.status, 200, JSON.stringify(started.body));
    assert.deepEqual(started.body.step, {
      type: 'agent',
      output: 'documentos/respuesta-pedido.docx',
      instruction: 'Redacta la respuesta al pedido pedido.docx.',
    });

    let sent;
    provider.turns.push((body) => {
      sent = body;
      return { text: 'Respuesta redactada.' };
    });
    const seen = await run({
      messages: [{ role: 'user', content: started.body.step.instruction }],
      automation: { projectId: project, runId, step: 0 },
    });
    assert.equal(seen.at(-1).type, 'run.completed');
    const system = sent.messages[0].content;
    assert.match(system, /## contexto\/guia\.md\nResponde siempre con tono formal y firma como Ventas\./);
    assert.match(system, /# Archivo que llegó: entrada\/pedido\.docx/);
    assert.match(system, /Pedido 42\nACME pide 300 sillas de roble para el 15 de marzo\./);
    assert.ok(toolNames(sent).has('fetch_url'), 'the step may research on the web');

    assert.equal((await call('POST', `${base}/runs/${runId}/steps/0/result`, { ok: true, tools: 0 })).status, 204);
    assert.deepEqual((await call('GET', '/api/automations/pending')).body.pending, []);
    const arrived = system.slice(system.indexOf('# Archivo que llegó'));
    t.diagnostic(`step: ${JSON.stringify(started.body.step)}`);
    t.diagnostic(`system prompt, automation part: ${JSON.stringify(system.slice(system.indexOf('# Archivos de contexto de esta automatización')))}`);
    t.diagnostic(`arriving file as sent: ${JSON.stringify(arrived)}`);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});

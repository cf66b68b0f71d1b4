// The backend as the web interface's client sees it: the real core-engine on a free
// loopback port with a fresh token, reached with fetch the way the page does.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { events, haveEngine, startEngine } from './backend-harness.mjs';

let engine;
let home;
let base;
let headers;

before(async () => {
  if (!haveEngine) return;
  engine = await startEngine();
  ({ home, base, headers } = engine);
});

after(async () => {
  await engine?.stop();
});

test('projects, files and error records as the page reads them', { skip: !haveEngine && 'core-engine not built' }, async () => {
  const health = await fetch(`${base}/api/health`);
  assert.equal(typeof (await health.json()), 'object');
  assert.equal((await fetch(`${base}/api/projects`)).status, 401);

  const added = await fetch(`${base}/api/projects`, {
    method: 'POST',
    headers: headers('application/json'),
    body: JSON.stringify({ path: path.join(home, 'Mi proyecto'), create: true, name: 'Mi proyecto' }),
  });
  assert.equal(added.status, 200);
  const { project, meta } = await added.json();
  assert.equal(meta.name, 'Mi proyecto');
  const id = encodeURIComponent(project.id);

  const name = encodeURIComponent('notas/cliente?.md');  // one segment, never split
  const written = await fetch(`${base}/api/projects/${id}/files/contexto/${name}`, {
    method: 'PUT', headers: headers('text/markdown; charset=utf-8'), body: '# Nota\n',
  });
  assert.equal(written.status, 400);
  const record = await written.json();
  assert.ok(record.message.length > 0);

  const rel = encodeURIComponent('contexto/cliente.md');
  assert.equal((await fetch(`${base}/api/projects/${id}/file?path=${rel}`, {
    method: 'PUT', headers: headers('text/markdown; charset=utf-8'), body: '# Cliente ñ\n',
  })).status, 204);
  const read = await fetch(`${base}/api/projects/${id}/files/contexto/cliente.md`, { headers: headers() });
  assert.equal(await read.text(), '# Cliente ñ\n');
  const tree = await (await fetch(`${base}/api/projects/${id}/tree`, { headers: headers() })).json();
  assert.ok(tree.entries.some((entry) => entry.path === 'contexto/cliente.md' && entry.kind === 'md'));
});

test('the general stream reports an outside write with its folder', { skip: !haveEngine && 'core-engine not built' }, async () => {
  const list = await (await fetch(`${base}/api/projects`, { headers: headers() })).json();
  const project = list.projects[0];
  const controller = new AbortController();
  const response = await fetch(`${base}/api/events`, { headers: headers(), signal: controller.signal });
  assert.equal(response.status, 200);
  const stream = events(response);
  setTimeout(() => writeFileSync(path.join(project.path, 'documentos', 'externo.docx'), 'x'), 100);
  const timer = setTimeout(() => controller.abort(), 3000);
  let found;
  try {
    for await (const event of stream) {
      if (event.path === 'documentos/externo.docx') {
        found = event;
        break;
      }
    }
  } finally {
    clearTimeout(timer);
    controller.abort();
  }
  assert.deepEqual(found && { projectId: found.projectId, dir: found.dir }, { projectId: project.id, dir: 'documentos' });
});

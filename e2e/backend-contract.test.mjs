// The backend as the web interface's client sees it: the real core-engine on a free
// loopback port with a fresh token, reached with fetch the way the page does.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { buildDir } from '../scripts/lib/paths.mjs';

const enginePath = process.env.QUILLORY_CORE_ENGINE ?? path.join(buildDir('native'), 'backend', 'core-engine');
const haveEngine = existsSync(enginePath);

let home;
let child;
let base;
let token;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The page's reader: blocks end at a blank line, only "data: " lines are events.
async function* events(response) {
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    buffer += decoder.decode(value, { stream: true });
    let cut;
    while ((cut = buffer.indexOf('\n\n')) >= 0) {
      const block = buffer.slice(0, cut);
      buffer = buffer.slice(cut + 2);
      for (const line of block.split('\n')) {
        if (line.startsWith('data: ')) yield JSON.parse(line.slice(6));
      }
    }
  }
}

const headers = (type) => ({ 'X-Auth-Token': token, ...(type ? { 'Content-Type': type } : {}) });

before(async () => {
  if (!haveEngine) return;
  home = mkdtempSync(path.join(os.tmpdir(), 'quillory-e2e-backend-'));
  token = randomBytes(32).toString('hex');
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  child = spawn(enginePath, ['--host', '127.0.0.1', '--port', String(port), '--parent-pid', String(process.pid), '--watch-stdin'], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'), QUILLORY_BACKEND_TOKEN: token },
    stdio: ['pipe', 'ignore', 'inherit'],
  });
  for (let attempt = 0; attempt < 100; attempt += 1) {
    try {
      if ((await fetch(`${base}/api/health`)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('core-engine did not become healthy');
});

after(async () => {
  if (!child) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.stdin.end();  // the shell's way of stopping it
  await ended;
  rmSync(home, { recursive: true, force: true });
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

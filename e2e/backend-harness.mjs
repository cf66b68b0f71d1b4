// The real core-engine for end-to-end tests: a free loopback port, a fresh token and a
// private home folder, reached with fetch and read with the page's stream reader.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { buildDir } from '../scripts/lib/paths.mjs';

export const enginePath = process.env.QUILLORY_CORE_ENGINE ?? path.join(buildDir('native'), 'backend', 'core-engine');
export const haveEngine = existsSync(enginePath);

export function freePort() {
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
export async function* events(response) {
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

/** `reader` ({ url, token }) is the page reader the engine is pointed at, as the shell does. */
export async function startEngine({ reader } = {}) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'quillory-e2e-backend-'));
  const token = randomBytes(32).toString('hex');
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const args = ['--host', '127.0.0.1', '--port', String(port), '--parent-pid', String(process.pid), '--watch-stdin'];
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: path.join(home, 'config'), QUILLORY_BACKEND_TOKEN: token };
  if (reader) {
    args.unshift('--renderer-url', reader.url);
    env.QUILLORY_RENDERER_TOKEN = reader.token;
  }
  const child = spawn(enginePath, args, { env, stdio: ['pipe', 'ignore', 'inherit'] });
  const engine = {
    home,
    token,
    base,
    port,
    headers: (type) => ({ 'X-Auth-Token': token, ...(type ? { 'Content-Type': type } : {}) }),
    async stop() {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.stdin.end();  // the shell's way of stopping it
      await ended;
      rmSync(home, { recursive: true, force: true });
    },
  };
  for (let attempt = 0; attempt < 100; attempt += 1) {
    try {
      if ((await fetch(`${base}/api/health`)).ok) return engine;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await engine.stop();
  throw new Error('core-engine did not become healthy');
}

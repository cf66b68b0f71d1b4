// The web frame's end-to-end runs: the real core-engine on a free loopback port, a relay
// that presents the page to it as the shell's page (origin quillory://app) and records what
// the page sent, and a stand-in for the shell's bridge object that speaks its protocol.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir } from '../scripts/lib/paths.mjs';

export const engineBinary = path.join(buildDir('native'), 'backend', 'core-engine');
export const SHELL_ORIGIN = 'quillory://app';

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

function healthy(port) {
  return new Promise((resolve) => {
    const request = http.get({ host: '127.0.0.1', port, path: '/api/health' }, (response) => {
      response.resume();
      resolve(response.statusCode === 200);
    });
    request.once('error', () => resolve(false));
  });
}

/**
 * Starts core-engine as the shell does; an empty token starts it in its tokenless mode.
 * With `root`, its folders live there and stay after `stop` (a home to start again in).
 */
export async function startEngine({ token = randomBytes(32).toString('hex'), root: given } = {}) {
  const root = given ?? mkdtempSync(path.join(tmpdir(), 'quillory-frame-'));
  const home = path.join(root, 'home');
  mkdirSync(home, { recursive: true });
  const port = await freePort();
  const args = ['--host', '127.0.0.1', '--port', String(port), '--parent-pid', String(process.pid), '--watch-stdin'];
  if (token === '') args.push('--dev');
  const env = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: home,
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    ASAN_OPTIONS: 'detect_leaks=0',
  };
  if (token !== '') env.QUILLORY_BACKEND_TOKEN = token;
  const child = spawn(engineBinary, args, { env, stdio: ['pipe', 'ignore', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const stop = async () => {
    child.stdin.end(); // the engine ends when its standard input closes
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
    await exited;
    clearTimeout(timer);
    if (!given) rmSync(root, { recursive: true, force: true });
  };
  for (let attempt = 0; !(await healthy(port)); attempt++) {
    if (attempt > 150 || child.exitCode !== null) {
      await stop();
      throw new Error('core-engine did not become healthy');
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return { port, token, pid: child.pid, stop };
}

/**
 * Marks the first-run wizard as closed, as for a user who has already met it, so that
 * tests of other screens are not covered by it.
 */
export async function closeOnboarding(engine) {
  const headers = { 'Content-Type': 'application/json' };
  if (engine.token) headers['X-Auth-Token'] = engine.token;
  const response = await fetch(`http://127.0.0.1:${engine.port}/api/onboarding`, {
    method: 'PUT',
    headers,
    body: JSON.stringify({ closed: true }),
  });
  if (!response.ok) throw new Error(`closing the onboarding failed: HTTP ${response.status}`);
}

/**
 * A loopback relay in front of the engine. The page's origin is swapped for the shell's in
 * both directions (the engine only answers the shell's page); every request is recorded.
 * `refuseHealthProbes` makes the first N health probes fail with 503 and, when Infinity,
 * the relay never lets one through.
 */
export async function startRelay(enginePort, { refuseHealthProbes = 0 } = {}) {
  const requests = [];
  let healthProbes = 0;
  const server = http.createServer((request, response) => {
    const url = new URL(request.url ?? '/', 'http://relay');
    const pageOrigin = request.headers.origin;
    requests.push({ method: request.method, path: url.pathname, headers: { ...request.headers } });
    if (request.method === 'GET' && url.pathname === '/api/health' && ++healthProbes <= refuseHealthProbes) {
      response.writeHead(503, pageOrigin ? { 'Access-Control-Allow-Origin': pageOrigin } : {}).end();
      return;
    }
    const headers = { ...request.headers, host: `127.0.0.1:${enginePort}` };
    if (pageOrigin) headers.origin = SHELL_ORIGIN;
    const upstream = http.request(
      { host: '127.0.0.1', port: enginePort, method: request.method, path: request.url, headers },
      (reply) => {
        const replyHeaders = { ...reply.headers };
        if (pageOrigin && replyHeaders['access-control-allow-origin'] === SHELL_ORIGIN) {
          replyHeaders['access-control-allow-origin'] = pageOrigin;
        }
        response.writeHead(reply.statusCode ?? 502, replyHeaders);
        reply.pipe(response);
      },
    );
    upstream.once('error', () => response.destroy());
    request.pipe(upstream);
    response.once('close', () => upstream.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    requests,
    healthProbes: () => healthProbes,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

// Defines the shell's bridge object in the page before its scripts run. Each call goes to
// the test as the native handler receives it: the text {"cmd": name, "args": {...}}.
const bridgeStub = `(() => {
  const invoke = (cmd, args = {}) =>
    window.quilloryTestBridge(JSON.stringify({ cmd, args })).then((answer) => {
      if (answer.ok) return answer.value;
      throw new Error(answer.value);
    });
  Object.defineProperty(window, 'quilloryNative', { value: Object.freeze({ invoke }) });
})();`;

/**
 * Installs the bridge stand-in on a page. `commands` maps a name to a function of the args
 * that returns the result value or throws a message; calls are recorded in order.
 */
export async function installBridge(page, commands) {
  const calls = [];
  await page.exposeFunction('quilloryTestBridge', async (text) => {
    const message = JSON.parse(text);
    if (typeof message !== 'object' || message === null || typeof message.cmd !== 'string') {
      return { ok: false, value: 'malformed command message' };
    }
    const args = message.args ?? {};
    if (typeof args !== 'object' || Array.isArray(args)) {
      return { ok: false, value: `invalid args for command ${message.cmd}: expected an object` };
    }
    calls.push({ cmd: message.cmd, args });
    const command = commands[message.cmd];
    if (!command) return { ok: false, value: `command ${message.cmd} not found` };
    try {
      return { ok: true, value: JSON.stringify((await command(args)) ?? null) };
    } catch (error) {
      return { ok: false, value: String(error instanceof Error ? error.message : error) };
    }
  });
  await page.addInitScript(bridgeStub);
  return calls;
}

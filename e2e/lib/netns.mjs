// A network namespace of its own for a test: loopback up, extra addresses on it playing
// outside hosts, and a scenario script run inside that prints one JSON report as its last
// line. Needs root; `namespaceSkipReason` says why a test cannot run.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';

function ip(...args) {
  execFileSync('ip', args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

/** Why the namespace tests cannot run here (null when they can); `needs` are files to have. */
export function namespaceSkipReason(needs) {
  if (process.getuid?.() !== 0) return 'needs root to create a network namespace';
  for (const file of needs) {
    if (!existsSync(file)) return `not built: ${file}`;
  }
  return null;
}

/** Makes the namespace with `addresses` (each "a.b.c.d/32") on its loopback; returns null or why it failed. */
export function makeNamespace(name, addresses) {
  try {
    ip('netns', 'add', name);
  } catch (error) {
    return `cannot set up a network namespace: ${String(error.stderr ?? error).trim()}`;
  }
  try {
    ip('-n', name, 'link', 'set', 'lo', 'up');
    for (const address of addresses) ip('-n', name, 'addr', 'add', address, 'dev', 'lo');
  } catch (error) {
    removeNamespace(name);
    return `cannot set up a network namespace: ${String(error.stderr ?? error).trim()}`;
  }
  return null;
}

export function removeNamespace(name) {
  try {
    ip('netns', 'del', name);
  } catch {
    // already gone
  }
}

/** Runs `node script ...args` inside the namespace and resolves with its JSON report. */
export function runScenario(name, script, args, timeoutMs) {
  return new Promise((resolve, reject) => {
    const child = spawn('ip', ['netns', 'exec', name, process.execPath, script, ...args], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      const line = out.trim().split('\n').pop();
      try {
        resolve(JSON.parse(line));
      } catch {
        reject(new Error(`scenario ended with ${code} and no report: ${out}`));
      }
    });
  });
}

/** Listens on host:port (0: any free port) and resolves with the port. */
export function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server.address().port));
  });
}

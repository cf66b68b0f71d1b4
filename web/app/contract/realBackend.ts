// Starts the real core-engine on a free loopback port with a fresh token and private
// data folders, the way the shell does.
import { type ChildProcess, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { BackendInfo } from '../backend/backendInfo';
import { checkHealth } from '../backend/client';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export const engineBinary = path.join(
  process.env.QUILLORY_BUILD_NATIVE ?? path.join(repoRoot, 'build', 'native'),
  'backend',
  'core-engine',
);

export const engineAvailable = existsSync(engineBinary);

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

export interface RunningBackend {
  backend: BackendInfo;
  /** A folder inside the private home where projects may be made. */
  workDir: string;
  stop(): Promise<void>;
}

export async function startBackend(): Promise<RunningBackend> {
  const root = mkdtempSync(path.join(tmpdir(), 'quillory-contract-'));
  const home = path.join(root, 'home');
  const token = randomBytes(32).toString('hex');
  const port = await freePort();
  const child: ChildProcess = spawn(
    engineBinary,
    ['--host', '127.0.0.1', '--port', String(port), '--parent-pid', String(process.pid), '--watch-stdin'],
    {
      env: {
        PATH: process.env.PATH ?? '/usr/bin:/bin',
        HOME: home,
        XDG_DATA_HOME: path.join(root, 'data'),
        XDG_CONFIG_HOME: path.join(root, 'config'),
        QUILLORY_BACKEND_TOKEN: token,
        ASAN_OPTIONS: 'detect_leaks=0',
      },
      stdio: ['pipe', 'ignore', 'inherit'],
    },
  );
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const backend: BackendInfo = { host: '127.0.0.1', port, token, pid: child.pid ?? 0 };
  const stop = async () => {
    child.stdin?.end(); // the backend ends when its standard input closes
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
    await exited;
    clearTimeout(timer);
    rmSync(root, { recursive: true, force: true });
  };

  for (let attempt = 0; ; attempt++) {
    try {
      await checkHealth(backend);
      break;
    } catch (error) {
      if (attempt >= 100 || child.exitCode !== null) {
        await stop();
        throw new Error(`core-engine did not become healthy: ${String(error)}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  const workDir = path.join(home, 'proyectos');
  mkdirSync(workDir, { recursive: true });
  return { backend, workDir, stop };
}

// The page reader alone (the shell's reader probe) under Xvfb: its address record comes on
// its first line; it answers "not ready" until told it is ready, and ends when its input closes.
import { spawn } from 'node:child_process';
import readline from 'node:readline';

export async function startReaderProbe(probePath) {
  const probe = spawn('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', probePath], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' },
    detached: true,
  });
  const firstLine = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: probe.stdout });
    lines.once('line', resolve);
    probe.once('exit', (code) => reject(new Error(`probe ended with ${code}`)));
  });
  return {
    reader: JSON.parse(firstLine),
    ready: () => probe.stdin.write('ready\n'),
    async stop() {
      probe.stdin.end();
      const exited = await Promise.race([
        new Promise((resolve) => probe.once('exit', () => resolve(true))),
        new Promise((resolve) => setTimeout(() => resolve(false), 10000)),
      ]);
      if (!exited) process.kill(-probe.pid, 'SIGKILL');
    },
  };
}

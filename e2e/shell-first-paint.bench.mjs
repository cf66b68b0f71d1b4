// Start-up benchmark: time from starting the shell's process to the first paint of its
// page, with the real backend and the embedded web build. Target: under 1 s.
// Usage: node e2e/shell-first-paint.bench.mjs [runs]   (QUILLORY_BUILD_NATIVE picks the build)
import path from 'node:path';
import { launch, probeReport, shellDir, startDisplay } from './shell-harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const probe = path.join(shellDir(), 'quillory_probe');
const x = await startDisplay();
const times = [];
try {
  for (let i = 0; i < runs; i += 1) {
    const startedAt = Date.now();
    const run = launch(probe, { display: x.display });
    const [, reportText] = await run.waitFor(probeReport, { timeout: 60000 });
    times.push(JSON.parse(reportText).paintedAt - startedAt);
    run.child.kill('SIGTERM');
    await run.exited;
  }
} finally {
  x.stop();
}
const sorted = [...times].sort((a, b) => a - b);
const median = sorted[Math.floor(sorted.length / 2)];
console.log(`shell start to first paint: median ${median} ms, min ${sorted[0]} ms, max ${sorted.at(-1)} ms ` +
  `over ${runs} runs (target < 1000 ms)`);
console.log(`runs (ms): ${times.join(', ')}`);

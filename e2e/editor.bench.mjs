// Editor benchmark in the desktop runtime (the shell's WebKitGTK web view under a private X
// server) or in headless Chromium, on generated documents of N pages (layout_tool's).
//   node e2e/editor.bench.mjs --runtime webkit|chromium --scenario typing|open --pages N
//        [--runs R] [--keys K] [--bursts B] [--ignored I] [--json]
// typing: single keys (key to the start of the second frame after it: p50/p95/max, and the
//         CPU time of the page's and window's processes per key, which waiting on a shared
//         machine does not inflate), their CPU time per second between keys with the caret
//         blinking, and bursts of 30 keys 30 ms apart (last key until everything is on screen);
//         also keys the page ignores, to the same second frame: what the runtime's frame
//         clock alone costs (a key waits for the next frame, then for the one after it).
//         Each single key is sent at a random point of a 60 Hz frame, as a person's keys come.
// open:   the page's first document, with the engine already loaded (its module compiled and
//         instantiated, the editor created) before the open starts: from editor.open() with
//         the package's bytes to page 1 on screen (the start of the second frame after its
//         canvas is painted), split into the package read, the first layout's start (after
//         the faces it waits for), that layout and the paint; then to settled (no layout for
//         1 s), layouts and full layouts counted, and the renderer's memory (PSS of its
//         processes) once settled.
// QUILLORY_WEB_HARNESS picks the harness build, QUILLORY_BENCH_HOST the desktop host binary,
// QUILLORY_BENCH_PAGE_SCRIPT another in-page script (one with extra probes),
// QUILLORY_BUILD_NATIVE the native build (layout_tool, host). Prints the machine's load.
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { buildDir, repoRoot } from '../scripts/lib/paths.mjs';
import { launchBrowser } from './lib/browser.mjs';
import { reportRoute, serveFolder } from './lib/static-server.mjs';
import { startDisplay } from './shell-harness.mjs';

const { values: options } = parseArgs({
  options: {
    runtime: { type: 'string', default: 'webkit' },
    scenario: { type: 'string', default: 'typing' },
    pages: { type: 'string', default: '100' },
    runs: { type: 'string', default: '1' },
    keys: { type: 'string', default: '40' },
    bursts: { type: 'string', default: '5' },
    ignored: { type: 'string', default: '40' },
    json: { type: 'boolean', default: false },
  },
});
if (!['webkit', 'chromium'].includes(options.runtime)) throw new Error('--runtime is webkit or chromium');
if (!['typing', 'open'].includes(options.scenario)) throw new Error('--scenario is typing or open');

// The editor's test page, built apart from the application (vite build --mode harness).
const distDir = process.env.QUILLORY_WEB_HARNESS ?? path.join(repoRoot, 'web', 'dist-harness');
const hostPath = process.env.QUILLORY_BENCH_HOST ?? path.join(buildDir('native'), 'shell', 'quillory_webview_host');
const pageScript = process.env.QUILLORY_BENCH_PAGE_SCRIPT ?? path.join(path.dirname(new URL(import.meta.url).pathname), 'editor-bench-page.js');

function generated(pages) {
  const run = spawnSync(path.join(buildDir('native'), 'engine', 'layout_tool'), ['generate', '1', String(pages)], {
    maxBuffer: 1 << 28,
  });
  if (run.status !== 0) throw new Error(`layout_tool generate: ${run.stderr}`);
  return run.stdout;
}

// ---- processes and their memory ----

function processTable() {
  const table = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      const cmdline = readFileSync(`/proc/${name}/cmdline`, 'utf8').replace(/\0/g, ' ');
      table.push({ pid: Number(name), ppid, comm: stat.slice(stat.indexOf('(') + 1, close), cmdline });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

function descendants(root) {
  const table = processTable();
  const found = [];
  const queue = [root];
  while (queue.length) {
    const parent = queue.shift();
    for (const entry of table) {
      if (entry.ppid === parent) {
        found.push(entry);
        queue.push(entry.pid);
      }
    }
  }
  return found;
}

function pssMiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0) / 1024;
  } catch {
    return 0;
  }
}

/** The PSS of the processes that render the page: WebKit's web process, Chromium's renderers. */
function rendererMemory(rootPid) {
  const renderers = descendants(rootPid).filter((entry) =>
    options.runtime === 'webkit' ? entry.comm.startsWith('WebKitWebProces') : entry.cmdline.includes('--type=renderer'),
  );
  return { processes: renderers.length, pssMiB: renderers.reduce((sum, entry) => sum + pssMiB(entry.pid), 0) };
}

/** CPU milliseconds (user and system) spent so far by the process and its descendants. */
function cpuMs(rootPid) {
  const ticks = 100; // USER_HZ on Linux
  let total = 0;
  for (const pid of [rootPid, ...descendants(rootPid).map((entry) => entry.pid)]) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return (total * 1000) / ticks;
}

// ---- one run in a runtime ----

// The page asks for the CPU time of the processes that show it, to tell the work per key
// apart from waiting on a machine that others share.
let cpuRoot = process.pid;

async function startServer(documentBytes) {
  const { handle, report } = reportRoute('/bench/report');
  const server = await serveFolder(distDir, (request, response, url) => {
    if (url.pathname === '/bench/cpu') {
      response.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(cpuMs(cpuRoot)));
      return true;
    }
    if (url.pathname === '/fixtures/bench.docx') {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(documentBytes);
      return true;
    }
    return handle(request, response, url);
  });
  return { server, report };
}

function pageAddress(server) {
  const query = new URLSearchParams({ bench: options.scenario, keys: options.keys, bursts: options.bursts, ignored: options.ignored });
  return `${server.url}/docx-editor/harness.html?editor&${query}`;
}

async function runWebKit(documentBytes, display) {
  const { server, report } = await startServer(documentBytes);
  const env = { ...process.env, DISPLAY: display };
  delete env.WAYLAND_DISPLAY;
  const host = spawn(hostPath, [pageAddress(server), pageScript], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  cpuRoot = host.pid;
  let output = '';
  host.stdout.on('data', (chunk) => (output += chunk));
  host.stderr.on('data', (chunk) => (output += chunk));
  const ended = new Promise((resolve) => host.once('exit', (code) => resolve(code)));
  try {
    const outcome = await Promise.race([
      report,
      ended.then((code) => {
        throw new Error(`the host ended (${code}):\n${output}`);
      }),
    ]);
    outcome.memory = rendererMemory(host.pid);
    return outcome;
  } finally {
    host.kill('SIGTERM');
    await ended;
    await server.close();
  }
}

// Key events through the browser's input pipeline, sent on node's timers.
async function exposeKeys(page) {
  const cdp = await page.context().newCDPSession(page);
  const keyEvent = (type, key) => {
    const code = /^[a-z]$/.test(key) ? `Key${key.toUpperCase()}` : key;
    const vk = /^[a-z]$/.test(key) ? key.toUpperCase().charCodeAt(0) : 0;
    const event = { type, key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk };
    if (type === 'keyDown') Object.assign(event, { text: key, unmodifiedText: key });
    return cdp.send('Input.dispatchKeyEvent', event);
  };
  await page.exposeFunction('benchKeys', (keys, interval) => {
    const started = performance.now();
    const sent = [];
    const acks = [];
    const list = [...keys];
    return new Promise((resolve) => {
      const press = (index) => {
        sent.push(performance.now() - started);
        acks.push(keyEvent('keyDown', list[index]), keyEvent('keyUp', list[index]));
        if (index + 1 < list.length) setTimeout(() => press(index + 1), interval);
        else Promise.all(acks).then(() => resolve(sent));
      };
      press(0);
    });
  });
}

async function runChromium(documentBytes, browser) {
  const { server, report } = await startServer(documentBytes);
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  try {
    await exposeKeys(page);
    await page.addInitScript({ path: pageScript });
    await page.goto(pageAddress(server));
    const outcome = await report;
    outcome.memory = rendererMemory(process.pid);
    return outcome;
  } finally {
    await page.close();
    await server.close();
  }
}

// ---- figures ----

function quantile(values, q) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
}
const ms = (value) => `${Math.round(value)} ms`;
const spread = (values) => `p50 ${ms(quantile(values, 0.5))}, p95 ${ms(quantile(values, 0.95))}, max ${ms(Math.max(...values))}`;

function summary(outcome) {
  const result = outcome.result;
  const lines = [];
  const open = options.scenario === 'open' ? result : result.open;
  lines.push(
    `open: first page on screen ${ms(open.firstPageMs)}, settled ${ms(open.settledMs)}, ` +
      `${open.layouts} layouts (${open.fullLayouts} full: ${open.layoutMs.filter((_, i) => i < 4).join(', ')} ms ...), ${open.pages} pages`,
  );
  const phases = open.phases;
  lines.push(
    `  open to first page: package read ${ms(phases.packageReadMs)}, first layout starts at ${ms(phases.firstLayoutStartMs)}, ` +
      `first pages laid out in ${ms(phases.firstPagesLayoutMs)} (${phases.layoutsBeforeFirstPage} call(s)), ` +
      `page 1 painted at ${ms(phases.paintedMs)}, on screen at ${ms(open.firstPageMs)}`,
  );
  if (options.scenario === 'open') {
    lines.unshift('measured: the first document of a fresh page, engine loaded (compiled and instantiated) before the open');
  }
  if (options.scenario === 'typing') {
    const toFrame = result.singles.map((entry) => entry.toSecondFrame);
    lines.push(`key to second frame (${toFrame.length} keys): ${spread(toFrame)}`);
    if (result.ignored?.length) {
      const floor = result.ignored.map((entry) => entry.toSecondFrame);
      lines.push(`key to second frame, keys the page ignores (the runtime's frame clock alone, ${floor.length} keys): ${spread(floor)}`);
      const tick = result.ignored.map((entry) => entry.betweenFrames).filter((value) => value !== undefined);
      if (tick.length) lines.push(`  first to second frame after an ignored key: ${spread(tick)}`);
    }
    if (result.cpuMsPerKey !== undefined) lines.push(`CPU per key (page and window processes): ${ms(result.cpuMsPerKey)}`);
    if (result.idleCpuMsPerSecond !== undefined) {
      lines.push(`CPU between keys, caret blinking (page and window processes): ${ms(result.idleCpuMsPerSecond)} per second`);
    }
    lines.push(`key to key event: p50 ${ms(quantile(result.singles.map((entry) => entry.toKeyEvent), 0.5))}`);
    lines.push(`engine layout per key: ${spread(result.layoutMs)}; full model reads: ${result.modelReadMs.length}` +
      (result.modelReadMs.length ? ` (${spread(result.modelReadMs)})` : ''));
    const bursts = result.bursts.map((entry) => entry.lastKeyToScreen);
    lines.push(`burst of 30 keys 30 ms apart, last key to screen (${bursts.length} bursts): ${spread(bursts)}`);
    if (!result.typedInPlace) lines.push('WARNING: the caret did not end where the typed keys should have left it');
  }
  lines.push(`renderer memory: ${outcome.memory.pssMiB.toFixed(0)} MiB PSS in ${outcome.memory.processes} process(es)`);
  return lines;
}

const pages = Number(options.pages);
const documentBytes = generated(pages);
console.log(
  `editor bench: ${options.runtime}, ${options.scenario}, ${pages} pages, web build ${path.relative(process.cwd(), distDir) || '.'}` +
    `${options.runtime === 'webkit' ? `, host ${path.relative(process.cwd(), hostPath)}` : ''}; load ${loadavg().map((v) => v.toFixed(1)).join(' ')}`,
);
const display = options.runtime === 'webkit' ? await startDisplay() : null;
const browser = options.runtime === 'chromium' ? await launchBrowser() : null;
try {
  for (let run = 0; run < Number(options.runs); run++) {
    const outcome = display ? await runWebKit(documentBytes, display.display) : await runChromium(documentBytes, browser);
    if (outcome.error) throw new Error(`the page failed: ${outcome.error}`);
    console.log(`run ${run + 1} (load ${loadavg()[0].toFixed(1)}):`);
    for (const line of summary(outcome)) console.log(`  ${line}`);
    if (options.json) console.log(JSON.stringify(outcome));
  }
} finally {
  await browser?.close();
  display?.stop();
}

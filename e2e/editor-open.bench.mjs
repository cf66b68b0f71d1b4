// Opening, PDF export and renderer memory of the editor in headless Chromium, on the
// generated documents of the engine's layout benchmark (layout_tool generate 1 PAGES).
//   node e2e/editor-open.bench.mjs [pages...]        (default: 100 300)
// Each run takes a fresh page with the engine loaded: a cold open (the page's first
// document) and a warm one (the same document again): open to first page painted, to
// settled (end of the last layout), the full layouts, the measure callbacks and the canvas
// measureText calls. Then, on the first size, PDF export time and
// what pdffonts and pdftotext say of the file; on the last, renderer memory once settled,
// as found and after a garbage collection.
// Also the older figure: reopening the 100-page letter document through the bare renderer.
// BENCH_RUNS (default 3) opens per size; QUILLORY_WEB_HARNESS and QUILLORY_BUILD_NATIVE pick builds.
// Targets: first page of 100 pages <= 400 ms with one full layout; PDF of 100 pages <= 2 s
// with every font embedded and no "?"; renderer memory after 300 pages <= 250 MiB.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { buildDir } from '../scripts/lib/paths.mjs';
import { engineLaysOut, openHarness, startHarness } from './editor-harness-lib.mjs';
import { longDocument } from './editor-docx-fixtures.mjs';
import { probeOpen, probePdf } from './lib/open-probe.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
if (sizes.length === 0) sizes.push(100, 300);

function generated(pages) {
  const run = spawnSync(`${buildDir('native')}/engine/layout_tool`, ['generate', '1', String(pages)], { maxBuffer: 1 << 28 });
  if (run.status !== 0) throw new Error(`layout_tool generate: ${run.stderr}`);
  return run.stdout;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

// Resident and private memory of the browser's renderer processes, from /proc.
async function rendererMemory(browser) {
  const cdp = await browser.newBrowserCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  let rss = 0;
  let privateBytes = 0;
  for (const info of processInfo.filter((entry) => entry.type === 'renderer')) {
    const rollup = await readFile(`/proc/${info.id}/smaps_rollup`, 'utf8').catch(() => '');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0) * 1024;
    rss += field('Rss');
    privateBytes += field('Private_Clean') + field('Private_Dirty');
  }
  return { rss, privateBytes };
}

function pdfReport(file) {
  const fonts = execFileSync('pdffonts', [file], { encoding: 'utf8' })
    .split('\n')
    .slice(2)
    .filter((line) => line.trim() !== '')
    .map((line) => {
      const columns = line.trim().split(/\s+/);
      return { name: columns[0], emb: columns.at(-5) };
    });
  const text = execFileSync('pdftotext', ['-enc', 'UTF-8', file, '-'], { encoding: 'utf8' });
  return {
    fonts: fonts.length,
    notEmbedded: fonts.filter((font) => font.emb !== 'yes').map((font) => font.name),
    questionMarks: (text.match(/\?/g) ?? []).length,
  };
}

const documents = Object.fromEntries(sizes.map((pages) => [`doc${pages}`, generated(pages)]));
const harness = await startHarness();
const folder = await mkdtemp(path.join(os.tmpdir(), 'editor-open-bench-'));
try {
  const probe = await openHarness(harness.browser, harness.server, { query: '?editor', documents });
  const laysOut = await engineLaysOut(probe.page);
  await probe.page.close();
  if (!laysOut) {
    console.log('editor-open: this engine build does not lay pages out yet; nothing measured');
  } else {
    for (const [index, pages] of sizes.entries()) {
      const runs = [];
      let page = null;
      for (let run = 0; run < RUNS; run++) {
        await page?.close();
        ({ page } = await openHarness(harness.browser, harness.server, {
          query: '?editor',
          documents,
          viewport: { width: 1280, height: 900 },
        }));
        // Cold: the first document of a fresh page. Warm: the same document opened again.
        const cold = await page.evaluate(probeOpen, { url: `/fixtures/doc${pages}.docx` });
        const warm = await page.evaluate(probeOpen, { url: `/fixtures/doc${pages}.docx`, quietMs: 1000 });
        runs.push({ cold, warm });
      }
      for (const kind of ['cold', 'warm']) {
        const all = runs.map((run) => run[kind]);
        const pick = (key) => median(all.map((run) => run[key]));
        console.log(
          `editor-open doc${pages} ${kind}: ${all[0].pages} pages; median of ${RUNS}: open ${ms(pick('openMs'))}, ` +
            `first page ${ms(pick('firstPageMs'))}, settled ${ms(pick('settledMs'))}; ` +
            `full layouts ${all.map((run) => run.fullLayouts).join('/')}, layouts ${all.map((run) => run.layouts.length).join('/')}; ` +
            `measure callbacks ${pick('firstCallbacks')} first layout, ${pick('callbacks')} in all (${ms(pick('measureMs'))}); measureText calls ${pick('measureTexts')}; ` +
            `layouts of the last (start+duration): ${all.at(-1).layouts.map((entry) => `${entry.full ? 'full' : 'incr'} ${entry.at.toFixed(0)}+${entry.ms.toFixed(0)}`).join(', ')}`,
        );
        const calls = all.at(-1).calls.filter((call) => call.at < all.at(-1).firstPageMs);
        console.log(
          `editor-open doc${pages} ${kind}: other engine calls before the first page: ${calls.map((call) => `${call.name} ${call.at.toFixed(0)}+${call.ms.toFixed(0)}`).join(', ')}`,
        );
      }
      if (index === 0) {
        const pdfTimes = [];
        let report = null;
        for (let run = 0; run < RUNS; run++) {
          const { ms: took, pdf } = await page.evaluate(probePdf);
          pdfTimes.push(took);
          const file = path.join(folder, `doc${pages}.pdf`);
          await writeFile(file, Buffer.from(pdf, 'base64'));
          report ??= pdfReport(file);
        }
        console.log(
          `editor-pdf doc${pages}: export median ${ms(median(pdfTimes))} (first ${ms(pdfTimes[0])}); ${report.fonts} fonts, ` +
            `not embedded: ${report.notEmbedded.join(', ') || 'none'}; "?" in the text: ${report.questionMarks}`,
        );
      }
      if (index === sizes.length - 1) {
        // As found, and after a collection: the page opened the document twice (cold, then
        // warm), and whether the first one's garbage is still held is up to the collector.
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('Performance.enable');
        for (const when of ['as found', 'after a garbage collection']) {
          if (when !== 'as found') {
            await cdp.send('HeapProfiler.collectGarbage');
            await new Promise((resolve) => setTimeout(resolve, 500));
          }
          const memory = await rendererMemory(harness.browser);
          const { metrics } = await cdp.send('Performance.getMetrics');
          const metric = (name) => metrics.find((entry) => entry.name === name)?.value ?? 0;
          console.log(
            `editor-memory doc${pages}, ${when}: renderer RSS ${mib(memory.rss)}, private ${mib(memory.privateBytes)}, ` +
              `JS heap ${mib(metric('JSHeapUsedSize'))}, ${metric('Nodes')} DOM nodes`,
          );
        }
      }
      await page.close();
    }

    // The older figure: reopening the letter document through the bare page renderer.
    const { page } = await openHarness(harness.browser, harness.server, {
      documents: { long: longDocument(100) },
      viewport: { width: 1280, height: 900 },
    });
    const timings = [];
    for (let run = 0; run < 5; run++) {
      timings.push(
        await page.evaluate(async () => {
          const bytes = new Uint8Array(await (await fetch('/fixtures/long.docx')).arrayBuffer());
          window.harness.close();
          await new Promise((resolve) => requestAnimationFrame(resolve));
          const started = performance.now();
          window.harness.openBytes(bytes, 'long.docx');
          await new Promise((resolve) => {
            const check = () => (window.harness.renderer.cardMap.get(1)?.painted ? resolve() : requestAnimationFrame(check));
            check();
          });
          return performance.now() - started;
        }),
      );
    }
    console.log(`editor-open letter100 (bare renderer, reopened): first page median of 5 ${ms(median(timings))}, first ${ms(timings[0])}`);
    await page.close();
  }
} finally {
  await harness.close();
  await rm(folder, { recursive: true, force: true });
}

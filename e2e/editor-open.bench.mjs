// Open-to-first-page time of the generated 100-page document in headless Chromium, and
// what the renderer keeps in memory afterwards. Run: node e2e/editor-open.bench.mjs
// (QUILLORY_WEB_HARNESS selects another harness build). Target: first page under 1 s.
import { engineLaysOut, openHarness, startHarness } from './editor-harness-lib.mjs';
import { longDocument } from './editor-docx-fixtures.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const harness = await startHarness();
try {
  const { page } = await openHarness(harness.browser, harness.server, {
    documents: { long: longDocument(100) },
    viewport: { width: 1280, height: 900 },
  });
  if (!(await engineLaysOut(page))) {
    console.log('editor-open: this engine build does not lay pages out yet; nothing measured');
  } else {
    const timings = [];
    let last;
    for (let run = 0; run < RUNS; run++) {
      last = await page.evaluate(async () => {
        const bytes = new Uint8Array(await (await fetch('/fixtures/long.docx')).arrayBuffer());
        window.harness.close();
        await new Promise((resolve) => requestAnimationFrame(resolve));
        const started = performance.now();
        window.harness.openBytes(bytes, 'long.docx');
        const laidOut = performance.now();
        await new Promise((resolve) => {
          const check = () => (window.harness.renderer.cardMap.get(1)?.painted ? resolve() : requestAnimationFrame(check));
          check();
        });
        const painted = performance.now();
        const cards = [...window.harness.renderer.cardMap.values()];
        return {
          pages: cards.length,
          openAndLayoutMs: laidOut - started,
          firstPageMs: painted - started,
          paintedCanvases: cards.filter((card) => card.painted).length,
          canvasBytes: cards.reduce((sum, card) => sum + card.canvas.width * card.canvas.height * 4, 0),
        };
      });
      timings.push(last.firstPageMs);
    }
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const metric = (name) => metrics.find((entry) => entry.name === name)?.value ?? 0;
    const first = timings[0];
    timings.sort((a, b) => a - b);
    const median = timings[Math.floor(timings.length / 2)];
    const mib = (bytes) => (bytes / 1048576).toFixed(1);
    console.log(`editor-open: ${last.pages} pages, open + layout ${last.openAndLayoutMs.toFixed(0)} ms`);
    console.log(
      `editor-open: open to first page painted, median of ${RUNS}: ${median.toFixed(0)} ms (first ${first.toFixed(0)} ms, best ${timings[0].toFixed(0)} ms, target < 1000 ms)`,
    );
    console.log(
      `editor-open: renderer memory: JS heap ${mib(metric('JSHeapUsedSize'))} MiB, ${last.paintedCanvases} painted canvases holding ${mib(last.canvasBytes)} MiB, ${metric('Nodes')} DOM nodes`,
    );
  }
  await page.close();
} finally {
  await harness.close();
}

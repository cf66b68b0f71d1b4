#!/usr/bin/env node
// Layout benchmark against the WebAssembly engine: generated 10-, 100- and 300-page
// documents (from the native layout_tool), measured with the advances of the real Carlito
// faces the page paints with. Prints the opening of the package, the first layout (and, on a
// session of its own, the first three pages alone), and for a typed character the edit
// and the incremental layout after it (medians and the slowest of the rounds), with the
// pages sent in full. The benchmark's own garbage (the layouts it parses) is collected before
// each round, outside the timing, so the slowest round is the engine's and not a collection.
//   node scripts/layout-bench.mjs [pages...]
// QUILLORY_BUILD_WASM and QUILLORY_BUILD_NATIVE choose the builds (build/wasm, build/native).
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { inflateSync } from 'node:zlib';
import { buildDir, repoRoot } from './lib/paths.mjs';
import { bindEngine } from '../engine/wasm/docx_engine.mjs';

setFlagsFromString('--expose-gc');
const collectGarbage = runInNewContext('gc');

// Advance widths of a WOFF (1.0) font: its cmap (format 4) and hmtx tables.
function woffAdvances(file) {
  const woff = readFileSync(file);
  if (woff.toString('latin1', 0, 4) !== 'wOFF') throw new Error(`${file}: not a WOFF font`);
  const tables = {};
  for (let i = 0; i < woff.readUInt16BE(12); i++) {
    const at = 44 + i * 20;
    const [offset, compressed, original] = [woff.readUInt32BE(at + 4), woff.readUInt32BE(at + 8), woff.readUInt32BE(at + 12)];
    const raw = woff.subarray(offset, offset + compressed);
    tables[woff.toString('latin1', at, at + 4)] = compressed < original ? inflateSync(raw) : raw;
  }
  const unitsPerEm = tables.head.readUInt16BE(18);
  const metrics = tables.hhea.readUInt16BE(34);
  const advance = (glyph) => tables.hmtx.readUInt16BE(4 * Math.min(glyph, metrics - 1));
  const cmap = tables.cmap;
  let sub = -1;
  for (let i = 0; i < cmap.readUInt16BE(2); i++) {
    const at = 4 + i * 8;
    const offset = cmap.readUInt32BE(at + 4);
    if (cmap.readUInt16BE(offset) === 4 && (cmap.readUInt16BE(at) === 3 || cmap.readUInt16BE(at) === 0)) sub = offset;
  }
  if (sub < 0) throw new Error(`${file}: no format 4 cmap`);
  const segments = cmap.readUInt16BE(sub + 6) / 2;
  const ends = sub + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
  const glyphOf = (code) => {
    for (let s = 0; s < segments; s++) {
      if (code > cmap.readUInt16BE(ends + 2 * s)) continue;
      const start = cmap.readUInt16BE(starts + 2 * s);
      if (code < start) return 0;
      const range = cmap.readUInt16BE(ranges + 2 * s);
      const delta = cmap.readInt16BE(deltas + 2 * s);
      if (range === 0) return (code + delta) & 0xffff;
      const glyph = cmap.readUInt16BE(ranges + 2 * s + range + 2 * (code - start));
      return glyph === 0 ? 0 : (glyph + delta) & 0xffff;
    }
    return 0;
  };
  const cache = new Map();
  return (code) => {
    let em = cache.get(code);
    if (em === undefined) {
      const glyph = code > 0xffff ? 0 : glyphOf(code);
      em = glyph === 0 ? 0.5 : advance(glyph) / unitsPerEm;
      cache.set(code, em);
    }
    return em;
  };
}

const fonts = `${repoRoot}/web/node_modules/@fontsource/carlito/files`;
const regular = woffAdvances(`${fonts}/carlito-latin-400-normal.woff`);
const bold = woffAdvances(`${fonts}/carlito-latin-700-normal.woff`);
let calls = 0;
const measure = (text, family, size, isBold) => {
  calls++;
  const advances = isBold ? bold : regular;
  let em = 0;
  for (const ch of text) em += advances(ch.codePointAt(0));
  return em * size;
};

const moduleDir = `${buildDir('wasm')}/engine/wasm`;
const { default: createDocxEngine } = await import(`${moduleDir}/docx_engine_bg.mjs`);
const engine = bindEngine(await createDocxEngine({ wasmBinary: readFileSync(`${moduleDir}/docx_engine_bg.wasm`) }));

function generated(pages) {
  const run = spawnSync(`${buildDir('native')}/engine/layout_tool`, ['generate', '1', String(pages)], { maxBuffer: 1 << 28 });
  if (run.status !== 0) throw new Error(`layout_tool generate: ${run.stderr}`);
  return run.stdout;
}

const sizes = process.argv.slice(2).map(Number);
const rounds = 15;
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
console.log('pages  open      first 3 pages  first layout   edit (median)  relayout (median, max)  pages sent  stub bytes/page  measure calls');
for (const pages of sizes.length ? sizes : [10, 100, 300]) {
  const docx = generated(pages);
  let started = performance.now();
  const opening = new engine.DocxSession(docx);
  const openMs = performance.now() - started;
  started = performance.now();
  opening.compute_canvas_layout_pages_json(undefined, 0, measure, false, 3);
  const firstPagesMs = performance.now() - started;
  opening.free();
  const session = new engine.DocxSession(docx);
  calls = 0;
  started = performance.now();
  const first = session.compute_canvas_layout_json(undefined, 0, measure, true);
  const firstMs = performance.now() - started;
  const firstCalls = calls;
  const laid = JSON.parse(first);
  // Type one character at the start of a body paragraph in the middle of the document.
  const middle = laid.pages[Math.floor(laid.pages.length / 2)];
  const line = middle.items.find((item) => item.type === 'text' && item.line && item.paragraph_index < 2 ** 24);
  const edits = [];
  const relayouts = [];
  let sent = 0;
  let stubBytes = 0;
  for (let round = 0; round < rounds; round++) {
    collectGarbage();
    started = performance.now();
    session.edit(line.paragraph_index, 0, line.paragraph_index, 0, 'x', null, true);
    const edited = performance.now();
    const next = session.compute_canvas_layout_json(undefined, 0, measure, true);
    relayouts.push(performance.now() - edited);
    edits.push(edited - started);
    const parsed = JSON.parse(next);
    const stubs = parsed.pages.filter((page) => page.unchanged);
    sent = parsed.pages.length - stubs.length;
    stubBytes = stubs.length ? JSON.stringify(stubs[0]).length : 0;
  }
  console.log(
    `${String(laid.total_pages).padStart(5)}  ${openMs.toFixed(1).padStart(5)} ms  ${firstPagesMs.toFixed(1).padStart(10)} ms  ${firstMs.toFixed(1).padStart(9)} ms  ${median(edits).toFixed(1).padStart(10)} ms  ` +
      `${median(relayouts).toFixed(1).padStart(9)} ms, ${Math.max(...relayouts).toFixed(1).padStart(5)} ms  ` +
      `${String(sent).padStart(10)}  ${String(stubBytes).padStart(15)}  ${String(firstCalls).padStart(13)}`,
  );
  session.free();
}

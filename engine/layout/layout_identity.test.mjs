// The WebAssembly module lays documents out byte for byte like the native build, with the
// estimate and with a measure callback, and answers unchanged pages with stubs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { buildDir } from '../../scripts/lib/paths.mjs';
import { bindEngine } from '../wasm/docx_engine.mjs';

const moduleDir = `${buildDir('wasm')}/engine/wasm`;
const { default: createDocxEngine } = await import(`${moduleDir}/docx_engine_bg.mjs`);
const engine = bindEngine(await createDocxEngine({ wasmBinary: readFileSync(`${moduleDir}/docx_engine_bg.wasm`) }));
const tool = `${buildDir('native')}/engine/layout_tool`;

function native(args, input) {
  const run = spawnSync(tool, args, { input, maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, `${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
}

// The same function as the native tool's "half-em" measurer.
const halfEm = (text, family, size) => [...text].length * size * 0.5;

test('native and WebAssembly display lists are byte-identical', () => {
  for (const [seed, pages] of [[11, 2], [12, 9]]) {
    const docx = native(['generate', String(seed), String(pages)]);
    const cases = [
      { args: ['layout', 'estimate'], call: (s) => s.compute_canvas_layout_json(undefined, 0, undefined, false) },
      { args: ['layout', 'half-em'], call: (s) => s.compute_canvas_layout_json(undefined, 0, halfEm, false) },
      { args: ['layout', 'half-em', 'BORRADOR'], call: (s) => s.compute_canvas_layout_json('BORRADOR', 0.5, halfEm, false) },
    ];
    for (const { args, call } of cases) {
      const session = new engine.DocxSession(docx);
      const list = call(session);
      assert.equal(list, native(args, docx).toString('utf8'), `seed ${seed}: ${args.join(' ')}`);
      const parsed = JSON.parse(list);
      assert.ok(parsed.total_pages >= pages, `seed ${seed}: ${parsed.total_pages} pages`);
      session.free();
    }
  }
});

test('an incremental layout after a typed character sends stubs for the pages it did not touch', () => {
  const docx = native(['generate', '5', '6']);
  const session = new engine.DocxSession(docx);
  const first = JSON.parse(session.compute_canvas_layout_json(undefined, 0, halfEm, true));
  const lastPage = first.pages.at(-1);
  const line = lastPage.items.find((item) => item.type === 'text' && item.line && item.paragraph_index < 2 ** 24);
  session.edit(line.paragraph_index, 0, line.paragraph_index, 0, 'x', null, true);
  const next = JSON.parse(session.compute_canvas_layout_json(undefined, 0, halfEm, true));
  assert.equal(next.total_pages, first.total_pages);
  const sent = next.pages.filter((page) => !page.unchanged).map((page) => page.page_number);
  assert.deepEqual(sent, [lastPage.page_number]);
  assert.ok(next.pages.at(-1).items.some((item) => item.type === 'text' && item.text.startsWith('x')));
  session.free();
});

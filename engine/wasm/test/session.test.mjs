// The engine module's session interface, loaded from the real .wasm, and its identity with
// the native build (docx_session_tool) on the sample, blank pages and generated documents.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import v8 from 'node:v8';
import vm from 'node:vm';
import { buildDir } from '../../../scripts/lib/paths.mjs';
import { bindEngine } from '../docx_engine.mjs';
import { generatedDocuments } from './docx_fixtures.mjs';

const moduleDir = `${buildDir('wasm')}/engine/wasm`;
const { default: createDocxEngine } = await import(`${moduleDir}/docx_engine_bg.mjs`);
const module = await createDocxEngine({ wasmBinary: readFileSync(`${moduleDir}/docx_engine_bg.wasm`) });
const engine = bindEngine(module);
const { DocxSession } = engine;
const tool = `${buildDir('native')}/engine/docx_session_tool`;

function native(args, input) {
  const run = spawnSync(tool, args, { input, maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, `${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
}

// Throws whatever the engine threw, so tests can check it is a plain string.
function thrown(fn) {
  try {
    fn();
  } catch (e) {
    return e;
  }
  assert.fail('expected a failure');
}

test('sample and blank sessions answer statistics, elements and raw text', () => {
  const sample = DocxSession.new_sample();
  const stats = JSON.parse(sample.get_stats_json());
  assert.equal(stats.table_count, 2);
  assert.equal(stats.files_in_zip.length, 5);
  assert.match(sample.get_raw_text(), /^CONTRATO DE PRESTACIÓN DE SERVICIOS\n\n/);
  const elements = JSON.parse(sample.get_document_elements_json());
  assert.deepEqual(elements.map((e) => e.type), ['paragraph', 'paragraph', 'paragraph', 'paragraph', 'table',
    'paragraph', 'table']);
  assert.equal(elements[4].rich_rows[0].is_header, true);

  const letter = DocxSession.new_blank(' Carta ');
  const page = JSON.parse(letter.get_stats_json()).page_setup;
  assert.deepEqual([page.width, page.height], [816, 1056]);
  assert.match(letter.get_stats_json(), /"width":816\.0,"height":1056\.0,/);
  const [blankParagraph] = JSON.parse(letter.get_document_elements_json());
  assert.equal(blankParagraph.text, '');
  assert.equal(blankParagraph.style, 'Normal');
  assert.equal(blankParagraph.font_family, 'Calibri');
  assert.equal(DocxSession.new_blank().get_stats_json(), DocxSession.new_blank('a4').get_stats_json());
  sample.free();
  letter.free();
});

test('export, reopen, and undo and redo on a fresh session', () => {
  const session = DocxSession.new_sample();
  assert.equal(session.undo(), '{"done":false,"selection":null}');
  assert.equal(session.redo(), '{"done":false,"selection":null}');
  assert.equal(session.can_undo(), false);
  assert.equal(session.can_redo(), false);
  const bytes = session.export_bytes();
  assert.ok(bytes instanceof Uint8Array);
  assert.deepEqual(Buffer.from(bytes.subarray(0, 2)).toString(), 'PK');
  const reopened = new DocxSession(bytes);
  assert.equal(reopened.get_document_elements_json(), session.get_document_elements_json());
  assert.deepEqual(reopened.export_bytes(), bytes);
  assert.deepEqual(Buffer.from(engine.generate_sample_docx_wasm()), native(['sample']));
  session.free();
  reopened.free();
});

test('two sessions are independent and a freed one refuses calls', () => {
  const { full } = generatedDocuments();
  const a = new DocxSession(full);
  const b = new DocxSession(full);
  assert.equal(a.get_stats_json(), b.get_stats_json());
  a.free();
  a.free();  // a second free is a no-op on the page side
  assert.equal(thrown(() => a.get_raw_text()), 'La sesión ya fue liberada.');
  assert.match(b.get_raw_text(), /^Informe de gestión/);
  // The engine itself refuses a stale handle: the boundary never reaches a freed session.
  const handles = [DocxSession.new_blank(), DocxSession.new_blank()];
  const stale = engine.call('docxsession_new_sample').value;
  engine.call('docxsession_free', stale, 0);
  assert.equal(thrown(() => engine.call('docxsession_get_raw_text', stale)), 'La sesión no existe o ya fue liberada.');
  assert.equal(thrown(() => engine.call('docxsession_undo', 0)), 'La sesión no existe o ya fue liberada.');
  assert.equal(thrown(() => engine.call('docxsession_free', stale, 0)), 'La sesión no existe o ya fue liberada.');
  for (const h of handles) h.free();
  b.free();
});

test('a session dropped without free is released by the finaliser', async () => {
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  // Handles are handed out in order: the dropped session gets the one after this probe.
  const probe = engine.call('docxsession_new_blank', 0, 0).value;
  engine.call('docxsession_free', probe, 0);
  (() => {
    DocxSession.new_blank();
  })();
  const dropped = probe + 1;
  assert.equal(engine.call('docxsession_can_undo', dropped).value, 0);
  for (let i = 0; i < 100; i++) {
    gc();
    await new Promise((resolve) => setTimeout(resolve, 5));
    try {
      engine.call('docxsession_can_undo', dropped);
    } catch (e) {
      assert.equal(e, 'La sesión no existe o ya fue liberada.');
      return;
    }
  }
  assert.fail('the finaliser never released the dropped session');
});

test('failures are thrown as plain strings with the engine message', () => {
  const cases = [
    [() => new DocxSession(new Uint8Array([1, 2, 3])), /^El archivo proporcionado está vacío o es demasiado pequeño\.$/],
    [() => DocxSession.new_blank('A3'), /^Unknown page size 'a3': use a4, letter or legal$/],
    [() => DocxSession.new_sample().edit(0, 0, 0, 0, 'x', '{"anchor":{"paragraph":0,"offset":0}}', false),
      /^missing field `focus` at line 1 column 37$/],
    [() => DocxSession.new_sample().edit(0, 0, 0, 0, 'x', '{"anchor":', false),
      /^EOF while parsing a value at line 1 column 10$/],
  ];
  for (const [fn, message] of cases) {
    const error = thrown(fn);
    assert.equal(typeof error, 'string');
    assert.match(error, message);
  }
});

test('layout with a measure callback, then caret queries; a failing or re-entrant callback falls back', () => {
  const session = DocxSession.new_sample();
  const calls = [];
  const layout = JSON.parse(session.compute_canvas_layout_json('BORRADOR', 0.15, (text, family, size, bold, italic) => {
    calls.push([text, family, size, bold, italic]);
    return text.length * size * 0.5;
  }, null));
  assert.ok(layout.pages.length >= 1);
  assert.ok(calls.length > 0);
  assert.equal(typeof calls[0][0], 'string');
  assert.equal(typeof calls[0][3], 'boolean');
  const box = JSON.parse(session.caret_box(0, 3, null, null));
  assert.equal(box.page, 1);
  assert.deepEqual(JSON.parse(session.hit_test(1, box.x, box.y + 1, null, null)).paragraph, 0);
  assert.ok(JSON.parse(session.selection_rects_range(0, 0, 2, 5, null, null)).length >= 3);

  let reentry;
  session.reset_measurements();
  const fallback = JSON.parse(session.compute_canvas_layout_json(null, 0, () => {
    try {
      session.get_raw_text();
    } catch (e) {
      reentry = e;
    }
    throw new Error('font not loaded');
  }, null));
  assert.equal(reentry, 'La sesión ya está atendiendo otra llamada.');
  assert.equal(fallback.pages.length, layout.pages.length);
  session.free();
});

test('typing edits, undo and redo carry the selection; variables keep their run format', () => {
  const session = DocxSession.new_blank();
  const selection = '{"anchor":{"paragraph":0,"offset":0},"focus":{"paragraph":0,"offset":0}}';
  assert.deepEqual(JSON.parse(session.edit(0, 0, 0, 0, 'Hola', selection, false)), { paragraph: 0, offset: 4 });
  assert.deepEqual(JSON.parse(session.edit(0, 4, 0, 4, ' mundo', null, true)), { paragraph: 0, offset: 10 });
  assert.equal(session.get_raw_text(), 'Hola mundo');
  assert.equal(session.can_undo(), true);
  assert.deepEqual(JSON.parse(session.undo()), { done: true, selection });
  assert.equal(session.get_raw_text(), '');
  assert.equal(JSON.parse(session.redo()).done, true);
  assert.equal(session.get_raw_text(), 'Hola mundo');
  assert.equal(session.update_paragraph(0, 'Otro texto'), true);
  assert.equal(session.get_raw_text(), 'Otro texto');
  session.free();

  const sample = DocxSession.new_sample();
  const values = { CIUDAD: 'Bogotá', FECHA_CONTRATO: '1 de enero', NOMBRE_CLIENTE: 'ACME', NOMBRE_PROVEEDOR: 'Quill',
    NOMBRE_PROYECTO: 'Motor', VALOR_PROYECTO: '$1 COP' };
  const markers = JSON.parse(engine.scan_markers_json(JSON.stringify([sample.get_raw_text()])));
  assert.ok(markers.length >= 6);
  const result = JSON.parse(sample.batch_replace(JSON.stringify(Object.entries(values).map(([key, value]) => ({ key: `{{${key}}}`, value })))));
  assert.equal(result.occurrences_replaced, 8);
  const paragraph = JSON.parse(sample.get_document_elements_json())[2];
  const city = paragraph.runs.find((r) => r.text === 'Bogotá');
  assert.deepEqual([city.bold, city.color], [true, '0284C7']);
  sample.free();
});

test('caret and selection queries answer null and an empty list before any layout', () => {
  const session = DocxSession.new_blank();
  assert.equal(session.caret_box(0, 0, null, null), 'null');
  assert.equal(session.hit_test(1, 10, 10, () => 5, null), 'null');
  assert.equal(session.move_vertical(0, 0, -1, 12.5, null, 0), 'null');
  assert.equal(session.selection_rects(0, 0, 1, null), '[]');
  assert.equal(session.selection_rects_range(0, 0, 0, 0, null, null), '[]');
  session.reset_measurements();
  assert.equal(JSON.parse(DocxSession.new_sample().list_images()).length, 0);
  session.free();
});

test('WebAssembly and native builds give identical JSON, text, layout and export bytes', () => {
  const { full, plain, sections } = generatedDocuments();
  const inputs = {
    sample: engine.generate_sample_docx_wasm(),
    a4: native(['blank', 'a4']),
    letter: native(['blank', 'letter']),
    legal: native(['blank', 'oficio']),
    full,
    plain,
    sections,
  };
  const queries = {
    text: 'get_raw_text',
    stats: 'get_stats_json',
    elements: 'get_document_elements_json',
    paragraphs: 'get_paragraphs_json',
    tables: 'get_tables_json',
    'header-footer': 'header_footer_paragraphs_json',
    images: 'list_images',
  };
  const layoutOf = (session) => session.compute_canvas_layout_json(null, 0, null, null);
  for (const [name, bytes] of Object.entries(inputs)) {
    const session = new DocxSession(bytes);
    for (const [command, method] of Object.entries(queries)) {
      assert.equal(session[method](), native([command, '-'], bytes).toString('utf8'), `${name} ${command}`);
    }
    assert.equal(layoutOf(session), native(['layout', '-'], bytes).toString('utf8'), `${name} layout`);
    assert.deepEqual(Buffer.from(session.export_bytes()), native(['export', '-'], bytes), `${name} export`);
    session.free();
  }
  // The generated document exercises the structures it was built for.
  const session = new DocxSession(full);
  const stats = JSON.parse(session.get_stats_json());
  assert.equal(stats.header_footer.header_text, 'Encabezado principal Antes de la imagen');
  assert.equal(stats.header_footer.header_images.length, 1);
  assert.match(stats.header_footer.header_images[0].data_url, /^data:image\/png;base64,/);
  assert.ok(stats.header_footer.first_header.length > 0);
  const images = JSON.parse(session.list_images());
  assert.deepEqual(images.map((i) => i.kind), ['picture', 'textbox', 'textbox']);
  assert.equal(images[1].text, 'Texto en cuadro\nsegunda');
  const paragraphs = JSON.parse(session.get_paragraphs_json());
  assert.ok(paragraphs.some((p) => p.fields?.length === 2));
  session.free();
  // The sectioned document: a landscape page among letter ones, notes in their index spaces.
  const sectioned = new DocxSession(sections);
  const laid = JSON.parse(layoutOf(sectioned));
  const sizes = new Set(laid.pages.map((page) => `${page.width}x${page.height}`));
  assert.deepEqual([...sizes].sort(), ['1056x816', '816x1056']);
  const texts = laid.pages.flatMap((page) => page.items.filter((item) => item.type === 'text'));
  assert.ok(texts.some((item) => item.paragraph_index >= 2 ** 30 && item.paragraph_index < 2 ** 30 + 2 ** 28 && item.line));
  assert.ok(texts.some((item) => item.paragraph_index >= 2 ** 30 + 2 ** 28 && item.text === ' La nota final.'));
  sectioned.free();
});

// Insertion, paragraph ranges and logical sections through the real WebAssembly module give
// the same results, failures and package bytes as the native engine (docx_session_tool apply).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { buildDir } from '../../../scripts/lib/paths.mjs';
import { bindEngine } from '../docx_engine.mjs';
import { storedZip } from './docx_fixtures.mjs';
import { runScriptInModule, runScriptNatively } from './session_script.mjs';

const moduleDir = `${buildDir('wasm')}/engine/wasm`;
const { default: createDocxEngine } = await import(`${moduleDir}/docx_engine_bg.mjs`);
const module = await createDocxEngine({ wasmBinary: readFileSync(`${moduleDir}/docx_engine_bg.wasm`) });
const { DocxSession } = bindEngine(module);

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const SELECTION = '{"anchor":{"paragraph":0,"offset":1},"focus":{"paragraph":0,"offset":1}}';

function documentBytes() {
  const body = ['Primero', 'Segundo', 'Tercero', 'Cuarto']
    .map((t) => `<w:p><w:r><w:t xml:space="preserve">${t}</w:t></w:r></w:p>`).join('');
  return storedZip([
    ['[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types ' +
      'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="xml" ContentType="application/xml"/></Types>'],
    ['word/document.xml', `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}"><w:body>${body}` +
      '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" ' +
      'w:left="1440"/></w:sectPr></w:body></w:document>'],
    ['word/styles.xml', `<?xml version="1.0" encoding="UTF-8"?><w:styles xmlns:w="${W}">` +
      '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles>'],
  ]);
}

const script = [
  ['insert_paragraphs', 0, 3, JSON.stringify([{ text: 'Capítulo', style: 'Heading1' },
    { text: 'línea uno\nlínea dos', bold: true, font_size: 13, align: 'center' }]), SELECTION],
  ['insert_table', 2, 0, JSON.stringify({ rows: [['A', { text: 'B', image: { data: `data:image/png;base64,${PNG}` } }],
    ['c']], header: true, widths: [1, 3], align: ['left', 'right'] }), null],
  ['add_table', 0, 30, '["Uno","Dos"]'],
  ['insert_image', 0, 0, PNG, '{"width":24,"align":"right","alt":"logo"}', SELECTION],
  ['define_section', 'intro', 1, 7, '  Introducción ', true, SELECTION],
  ['define_section', 'intro', 4, 4, null, false, null],
  ['define_section', '-mal', 4, 4, null, false, null],
  ['sections_json'],
  ['replace_section', 'intro', JSON.stringify([{ text: 'Nuevo texto' }, { text: 'Otro', style: 'Title' }]), true, null],
  ['sections_json'],
  ['replace_paragraphs', 5, 4, JSON.stringify([{ text: 'Reemplazo', italic: true }]), null],
  ['replace_paragraphs', 0, 99, '[{"text":"x"}]', null],
  ['insert_paragraphs', 0, 0, '[{"text":3}]', null],
  ['insert_image', 0, 0, 'aG9sYQ==', '{}', null],
  ['unwrap_section', 'intro', SELECTION],
  ['undo'],
  ['redo'],
  ['get_raw_text'],
];

const runInModule = () => runScriptInModule(DocxSession, documentBytes(), script, { insert_image: 2 });

test('the module and the native engine agree on every result and on the edited package', () => {
  const wasm = runInModule();
  const native = runScriptNatively(documentBytes(), script);
  assert.deepEqual(wasm.results, native.results);
  assert.equal(wasm.docx, native.docx);
});

// The element list as it changed since the generation the caller holds.
const changesScript = [
  ['document_elements_changes_json', null, null],
  ['insert_paragraphs', 1, 0, '[{"text":"nuevo"}]', null],
  ['document_elements_changes_json', 1, 1],
  ['document_elements_changes_json', 0, 0],
  ['insert_table', 3, 0, '{"rows":[["a","b"]]}', null],
  ['undo'],
  ['document_elements_changes_json', 2, 1],
];

test('the module and the native engine report the same element changes', () => {
  const wasm = runScriptInModule(DocxSession, documentBytes(), changesScript);
  assert.deepEqual(wasm.results, runScriptNatively(documentBytes(), changesScript).results);
  const [full, , inserted, unknown] = wasm.results.map((text) => (text.startsWith('{') ? JSON.parse(text) : text));
  assert.equal(full.full, true);
  assert.equal(full.elements.length, 4);
  assert.ok(Array.isArray(full.header_footer));
  assert.deepEqual([inserted.full, inserted.first, inserted.removed, inserted.paragraph_shift, inserted.header_footer],
    [false, 1, 1, 1, null]);
  assert.deepEqual(inserted.elements.map((element) => element.text), ['nuevo', 'Segundo']);
  assert.equal(unknown.full, true);
});

test('results carry the documented shapes and Spanish failures', () => {
  const { results } = runInModule();
  assert.equal(results[0], '{"caret":{"offset":19,"paragraph":2},"count":2,"first":1}');
  assert.match(results[1], /^\{"caret":\{"offset":0,"paragraph":6\},"first":2\}$/);
  assert.equal(results[2], 'true');
  assert.equal(results[3], '{"caret":{"offset":0,"paragraph":1},"paragraph":0}');
  assert.equal(results[4],
    '{"key":"intro","title":"Introducción","first":1,"last":7,"depth":0,"parent":null,"locked":true}');
  assert.equal(results[5], 'error: Ya existe una sección con la clave «intro».');
  assert.match(results[6], /^error: Clave de sección no válida: «-mal»\./);
  assert.equal(results[8], '{"caret":{"offset":4,"paragraph":2},"count":2,"first":1}');
  assert.equal(results[9],
    '[{"key":"intro","title":"Introducción","first":1,"last":2,"depth":0,"parent":null,"locked":true}]');
  assert.equal(results[10], '{"caret":{"offset":9,"paragraph":4},"count":1,"first":4}');
  assert.equal(results[11], 'error: El rango 0–99 no existe en el documento.');
  assert.match(results[12], /^error: JSON deserialization error: invalid type: integer `3`, expected a string/);
  assert.equal(results[13], 'error: Formato de imagen no soportado: usa PNG, JPEG o GIF.');
  assert.equal(results[14], 'null');
  assert.equal(results[15], `{"done":true,"selection":${JSON.stringify(SELECTION)}}`);
  assert.match(results[17], /Nuevo texto\n\nOtro\n\nmero\n\nReemplazo\n\nCuarto/);
});

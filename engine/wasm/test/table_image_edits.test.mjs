// Table, picture and page-background editing through the real WebAssembly module gives the
// same results, failures and package bytes as the native engine (docx_session_tool apply).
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
const DRAWING_NS = 'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ' +
  'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' +
  'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const SELECTION = '{"anchor":{"paragraph":2,"offset":0},"focus":{"paragraph":2,"offset":0}}';

const paragraph = (t) => `<w:p><w:r><w:t xml:space="preserve">${t}</w:t></w:r></w:p>`;
const cell = (t, pr = '') => `<w:tc>${pr}${paragraph(t)}</w:tc>`;
// A 200 × 100 pixel inline picture.
const picture = `<w:r><w:drawing ${DRAWING_NS}><wp:inline distT="0" distB="0" distL="0" distR="0">` +
  '<wp:extent cx="1905000" cy="952500"/><wp:docPr id="1" name="Imagen 1"/><a:graphic><a:graphicData ' +
  'uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill><a:blip r:embed="rId9"/>' +
  '</pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="1905000" cy="952500"/></a:xfrm></pic:spPr>' +
  '</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>';

function documentBytes() {
  const table = '<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>' +
    `<w:tr><w:trPr><w:tblHeader/></w:trPr>${cell('Nombre')}${cell('Edad')}</w:tr>` +
    `<w:tr>${cell('Ana', '<w:tcPr><w:vMerge w:val="restart"/></w:tcPr>')}${cell('30')}</w:tr>` +
    `<w:tr>${cell('', '<w:tcPr><w:vMerge/></w:tcPr>')}${cell('31')}</w:tr></w:tbl>`;
  const body = paragraph('Inicio') + table + `<w:p><w:pPr><w:jc w:val="center"/></w:pPr>${picture}</w:p>` +
    paragraph('Fin');
  return storedZip([
    ['[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types ' +
      'xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="xml" ContentType="application/xml"/></Types>'],
    ['word/document.xml', `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}"><w:body>${body}` +
      '</w:body></w:document>'],
  ]);
}

const script = [
  ['tables_json'],
  ['set_table_cell', 0, 2, 1, 'treinta y uno\nfin', SELECTION],
  ['set_table_cell', 0, 2, 0, 'x', null],
  ['insert_table_rows', 0, 1, '[["Luis","40"]]', 0, SELECTION],
  ['insert_table_rows', 0, 3, '[["x"]]', null, null],
  ['delete_table_rows', 0, 1, 1, SELECTION],
  ['delete_table_rows', 0, 2, 1, null],
  ['tables_json'],
  ['update_image', 7, 0, '{"width":300,"wrap":"square","alt":"logo"}', SELECTION],
  ['update_image', 7, 0, '{"wrap":"diagonal"}', null],
  ['update_image', 7, 1, '{}', null],
  ['set_background_color', '#1f3864'],
  ['set_background_image', PNG, 'image/png'],
  ['delete_image', 7, 0, null],
  ['undo'],
  ['redo'],
  ['get_raw_text'],
];

const runInModule = () => runScriptInModule(DocxSession, documentBytes(), script, { set_background_image: 0 });
const runNatively = () => runScriptNatively(documentBytes(), script);

test('the module and the native engine agree on every result and on the edited package', () => {
  const wasm = runInModule();
  const native = runNatively();
  assert.deepEqual(wasm.results, native.results);
  assert.equal(wasm.docx, native.docx);
});

test('table, picture and background calls answer as documented', () => {
  const { results } = runInModule();
  assert.equal(results[0], '[{"index":0,"rows":3,"cols":2,"header":["Nombre","Edad"],"first":1,"last":6}]');
  assert.equal(results[1], 'null');
  assert.equal(results[2],
    'error: La celda (2, 0) de la tabla 0 está combinada verticalmente con la de la fila 1; escribe en la fila 1.');
  assert.equal(results[3], '{"count":1,"first":1}');
  assert.equal(results[4],
    'error: La fila 2 de la tabla 0 tiene celdas combinadas verticalmente; elige otra fila con copyFormatFrom.');
  assert.equal(results[5], 'null');
  assert.equal(results[6], 'error: Las filas 2 a 2 de la tabla 0 cortan celdas combinadas verticalmente; ' +
    'amplía el rango para incluirlas completas.');
  assert.equal(results[7], '[{"index":0,"rows":3,"cols":2,"header":["Nombre","Edad"],"first":1,"last":6}]');
  assert.equal(results[8], '{"index":0,"paragraph":7}');
  assert.match(results[9], /^error: Ajuste de texto no válido: diagonal \(usa inline, square, /);
  assert.equal(results[10], 'error: El párrafo 7 no tiene la imagen 1.');
  assert.equal(results[14], `{"done":true,"selection":null}`);
  assert.equal(results[16], 'Inicio\n\nNombre | Edad\n\nAna | 30\n\n| treinta y uno\nfin\n\nFin');
});

test('undoing the picture update gives the selection it was given', () => {
  const session = new DocxSession(documentBytes());
  session.update_image(7, 0, '{"width":50}', SELECTION);
  assert.equal(session.undo(), JSON.stringify({ done: true, selection: SELECTION }));
  assert.equal(session.redo(), JSON.stringify({ done: true, selection: SELECTION }));
  session.free();
});

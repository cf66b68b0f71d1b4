// The editing exports of the real WebAssembly module: markers, typing, find and replace
// with Unicode case folding (the regular-expression library compiled for WebAssembly),
// and a hostile pattern that must stop at the match limit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { buildDir } from '../../scripts/lib/paths.mjs';
import { bindEngine } from '../wasm/docx_engine.mjs';
import { storedZip } from '../wasm/test/docx_fixtures.mjs';

const moduleDir = `${buildDir('wasm')}/engine/wasm`;
const { default: createDocxEngine } = await import(`${moduleDir}/docx_engine_bg.mjs`);
const module = await createDocxEngine({ wasmBinary: readFileSync(`${moduleDir}/docx_engine_bg.wasm`) });
const { DocxSession, scan_markers_json } = bindEngine(module);

const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
function documentWith(paragraphs) {
  const body = paragraphs.map((t) => `<w:p><w:r><w:t xml:space="preserve">${t}</w:t></w:r></w:p>`).join('');
  return storedZip([
    ['[Content_Types].xml', '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="xml" ContentType="application/xml"/></Types>'],
    ['word/document.xml', `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}"><w:body>${body}` +
      '</w:body></w:document>'],
  ]);
}

// The engine throws its message as a plain string.
function failsWith(fn, pattern) {
  assert.throws(fn, (e) => typeof e === 'string' && pattern.test(e));
}

test('markers are scanned with code-point offsets', () => {
  const markers = JSON.parse(scan_markers_json(JSON.stringify(['Señor {{ nombre : Juan }}', '[1] [Ciudad]'])));
  assert.deepEqual(markers.map((m) => [m.item, m.syntax, m.key, m.hint, m.offset, m.length]),
    [[0, 'double', 'nombre', 'Juan', 6, 19], [1, 'bracket', null, 'Ciudad', 4, 8]]);
  failsWith(() => scan_markers_json('{}'), /^Se esperaba una lista de textos: /);
});

test('typing splits paragraphs and undo restores the text', () => {
  const session = new DocxSession(documentWith(['Hola mundo', 'fin']));
  const before = session.get_raw_text();
  assert.equal(session.edit(0, 4, 0, 4, ',\ntodo el', null, false), '{"paragraph":1,"offset":7}');
  assert.match(session.get_raw_text(), /^Hola,\n\ntodo el mundo\n/);
  session.undo();
  assert.equal(session.get_raw_text(), before);
  session.free();
});

test('find and replace folds Unicode case and expands group references', () => {
  const session = new DocxSession(documentWith(['ÁRBOL y árbol', 'uno@dos']));
  const folded = JSON.parse(session.find_and_replace('árbol', 'pino', false, false));
  assert.equal(folded.occurrences_replaced, 2);
  assert.equal(folded.message, 'Se reemplazaron exitosamente 2 coincidencias.');
  const groups = JSON.parse(session.find_and_replace('(\\w+)@(\\w+)', '$2@$1', true, true));
  assert.equal(groups.occurrences_replaced, 1);
  assert.match(session.get_raw_text(), /^pino y pino\n\ndos@uno/);
  failsWith(() => session.find_and_replace('(x', '', true, true), /^Expresión regular inválida: /);
  session.free();
});

test('a hostile pattern stops at the match limit without changing the document', () => {
  const session = new DocxSession(documentWith(['x'.repeat(30000)]));
  failsWith(() => session.find_and_replace('(x+x+)+[yz]', '', true, true), /limit/);
  assert.equal(session.can_undo(), false);
  session.free();
});

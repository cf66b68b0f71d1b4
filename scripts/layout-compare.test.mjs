// The comparison's own logic (rows, body band, agreement counts) on small fixtures; the
// comparison itself needs LibreOffice and is run by hand: node scripts/layout-compare.mjs
//   node --test scripts/layout-compare.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  addResult,
  bodyBand,
  commonInOrder,
  compare,
  emptyTotals,
  normalize,
  ourCoverage,
  ourPages,
  parseArguments,
  pdfPages,
  rows,
} from './layout-compare.mjs';

const piece = (text, left, top, body = true) => ({ text, left, top, bottom: top + 14, body });

test('pieces on one line merge left to right; lines stay apart; blank rows drop', () => {
  const grouped = rows([
    piece('cuerpo  del\ttexto', 108, 109),
    piece('•', 90, 110),
    piece('segunda línea', 108, 124),
    piece('Celda B', 300, 150),
    piece('Celda A', 72, 150.5),
    piece('   ', 72, 170),
  ]);
  assert.deepEqual(
    grouped.map((row) => row.text),
    ['cuerpo del texto', 'segunda línea', 'Celda A Celda B'],
  );
});

test('our text items: baseline turned into a glyph box, headers and footers marked', () => {
  const displayList = {
    pages: [
      {
        items: [
          { type: 'text', text: 'Informe — página 1', x: 500, y: 62, font_size: 14.67, paragraph_index: 33_554_432 },
          { type: 'line', x1: 0, y1: 0, x2: 1, y2: 1 },
          { type: 'text', text: 'Primera', x: 96, y: 111, font_size: 14.67, paragraph_index: 0 },
        ],
      },
    ],
  };
  const [page] = ourPages(displayList);
  assert.deepEqual(
    page.map((row) => [row.text, row.body]),
    [['Informe — página 1', false], ['Primera', true]],
  );
  assert.ok(page[1].top < 111 * 0.75 && page[1].bottom > 111 * 0.75);
});

test('the renderer\'s header sits outside the band even when its body starts higher than ours', () => {
  const ours = [[piece('Informe 1', 424, 38, false), piece('texto', 72, 85), piece('Pie 1', 72, 740, false)]];
  const band = bodyBand(ours);
  const xhtml =
    '<doc><page width="612" height="792"><flow>' +
    '<word xMin="424.4" yMin="35.6" xMax="460.1" yMax="49.9">Informe</word>' +
    '<word xMin="462.6" yMin="35.6" xMax="470.0" yMax="49.9">1</word>' +
    '<word xMin="72.1" yMin="72.2" xMax="83.3" yMax="86.5">A&amp;B</word>' +
    '<word xMin="85.7" yMin="72.2" xMax="99.0" yMax="86.5">&#233;xito</word>' +
    '<word xMin="72.1" yMin="745.0" xMax="90.0" yMax="759.0">Pie</word>' +
    '</flow></page><page width="612" height="792"></page></doc>';
  const pages = pdfPages(xhtml, band);
  assert.equal(pages.length, 2);
  assert.deepEqual(
    pages[0].map((row) => [row.text, row.body]),
    [['Informe 1', false], ['A&B éxito', true], ['Pie', false]],
  );
  assert.deepEqual(bodyBand([[piece('solo cuerpo', 72, 75)]]), { top: -Infinity, bottom: Infinity });
});

test('a page break one line earlier costs same-page lines and first words, not document order', () => {
  const page = (...texts) => texts.map((text, i) => ({ text, top: i * 20, bottom: i * 20 + 14, body: true }));
  const ours = [page('uno dos tres cuatro', 'cinco'), page('seis siete', 'ocho')];
  const theirs = [page('uno dos tres cuatro'), page('cinco', 'seis siete'), page('ocho')];
  assert.deepEqual(compare(ours, theirs), {
    pages: [2, 3],
    firstWords: [1, 3],
    linesOnPage: [2, 5],
    linesInOrder: [4, 4],
  });
  assert.equal(commonInOrder(['a', 'b', 'c', 'd'], ['b', 'x', 'c', 'd', 'a']), 3);
  assert.equal(commonInOrder([], ['a']), 0);
});

test('arguments: documents from files, folders, the corpus or the generated set; the generated set by default', () => {
  const cases = [
    [[], { keep: undefined, corpus: false, generated: true, paths: [] }],
    [['a.docx', 'carpeta'], { keep: undefined, corpus: false, generated: false, paths: ['a.docx', 'carpeta'] }],
    [['--corpus', '--keep', 'w'], { keep: 'w', corpus: true, generated: false, paths: [] }],
    [['--keep', 'w', '--corpus', '--generated', 'b.docx'], { keep: 'w', corpus: true, generated: true, paths: ['b.docx'] }],
  ];
  for (const [argv, expected] of cases) assert.deepEqual(parseArguments(argv), expected, argv.join(' '));
  assert.equal(parseArguments(['--keep']), undefined);
  assert.equal(parseArguments(['--otra']), undefined);
});

test('group totals add documents, equal page counts and every figure', () => {
  const totals = emptyTotals();
  addResult(totals, { pages: [2, 2], firstWords: [1, 2], linesOnPage: [5, 6], linesInOrder: [6, 6] });
  addResult(totals, { pages: [3, 2], firstWords: [0, 3], linesOnPage: [1, 9], linesInOrder: [8, 9] });
  assert.deepEqual(totals, { documents: 2, pagesSame: 1, firstWords: [1, 5], linesOnPage: [6, 15], linesInOrder: [14, 15] });
});

test('bullets and tab leaders are left out of the compared texts, other dots and hyphens stay', () => {
  const cases = [
    ['\uF0B7\tPrimera viñeta', 'Primera viñeta'],
    ['• Primera viñeta', 'Primera viñeta'],
    ['Capítulo uno ........................ 3', 'Capítulo uno 3'],
    ['Nombre ------ valor ____ 12', 'Nombre valor 12'],
    ['Fin. Otra frase - con guion... y 1.234,56', 'Fin. Otra frase - con guion... y 1.234,56'],
  ];
  for (const [text, expected] of cases) assert.equal(normalize(text), expected, text);
});

test('columns side by side stay apart on both sides; a list label and a line with tab gaps stay one row', () => {
  // Our page (px): two columns of one line each, then a full-width line "Nombre<tab>12".
  // One paragraph's lines 0 and 3 side by side in two columns, then a list label and its line.
  const line = (text, x, y, left, right, index) => ({
    type: 'text', text, x, y, width: 40, font_size: 16, paragraph_index: 0, line_index: index, line: { left, right },
  });
  const label = { type: 'text', text: '1.', x: 96, y: 200, width: 12, font_size: 16, paragraph_index: 1 };
  const displayList = {
    pages: [
      {
        items: [
          line('izquierda uno', 96, 120, 96, 380, 0),
          line('derecha uno', 420, 120, 420, 704, 3),
          label,
          { ...line('Nombre\t12', 144, 200, 144, 704, 0), paragraph_index: 1 },
        ],
      },
    ],
  };
  assert.deepEqual(ourPages(displayList)[0].map((row) => row.text), ['izquierda uno', 'derecha uno', '1. Nombre 12']);
  const word = (text, x1, x2, y) => `<word xMin="${x1}" yMin="${y}" xMax="${x2}" yMax="${y + 12}">${text}</word>`;
  const xhtml =
    '<doc><page width="612" height="792">' +
    word('izquierda', 72, 110, 78) + word('uno', 113, 130, 78) + word('derecha', 315, 350, 78) + word('uno', 353, 370, 78) +
    word('1.', 72, 80, 138) + word('Nombre', 108, 140, 138) + word('12', 500, 510, 138) +
    // Lower down, where we have no lines at all, a gap splits nothing.
    word('solo', 72, 90, 400) + word('suyo', 300, 320, 400) +
    '</page></doc>';
  const [page] = pdfPages(xhtml, { top: -Infinity, bottom: Infinity }, ourCoverage(displayList));
  assert.deepEqual(page.map((row) => row.text), ['izquierda uno', 'derecha uno', '1. Nombre 12', 'solo suyo']);
  assert.deepEqual(rows([{ text: 'a', left: 0, right: 10, top: 0, bottom: 10 }, { text: 'b', left: 300, right: 310, top: 0, bottom: 10 }]).map((r) => r.text), ['a b'], 'without coverage nothing is split');
});

test('columns read column by column, whichever side starts its lines a little higher', () => {
  const row = (text, left, right, top) => ({ text, left, right, top, bottom: top + 14, body: true });
  // The right column's lines sit between the left column's, higher or lower, and its
  // first line is alone on its height; a full-width line ends the band of columns.
  const page = (shift) => {
    const pieces = [
      row('Título corto', 72, 180, 60),
      row('izquierda uno', 72, 290, 80),
      row('izquierda dos', 72, 280, 95),
      row('izq. tres', 72, 150, 110),
      row('derecha uno', 306, 520, 60 + shift),
      row('derecha dos', 306, 510, 75 + shift),
      row('derecha tres', 306, 515, 90 + shift),
      row('Una línea que ocupa toda la anchura de la página', 72, 520, 170),
    ];
    return rows(pieces, pieces).map((r) => r.text);
  };
  const expected = ['Título corto', 'izquierda uno', 'izquierda dos', 'izq. tres', 'derecha uno', 'derecha dos', 'derecha tres',
    'Una línea que ocupa toda la anchura de la página'];
  for (const shift of [-6, 0, 7, 12]) assert.deepEqual(page(shift), expected, `shift ${shift}`);
});

test('a note reference mark inside a line reads in its place; a note\'s own mark at its start stays a label', () => {
  const run = (text, x, width) => ({ text, x, width });
  const displayList = {
    pages: [
      {
        items: [
          {
            type: 'text', text: 'fin del texto.Sigue aquí', x: 96, y: 120, width: 200, font_size: 16, paragraph_index: 0,
            line_index: 2, line: { left: 96, right: 700 }, runs: [run('fin del texto.', 96, 100), run('Sigue aquí', 206, 90)],
          },
          { type: 'text', text: '12', x: 196, y: 114, width: 10, font_size: 10, paragraph_index: 0, line_index: 2 },
          {
            type: 'text', text: '\tNota al pie', x: 96, y: 700, width: 150, font_size: 12, paragraph_index: 1 << 30,
            line_index: 0, line: { left: 96, right: 700 }, runs: [run('\t', 100, 20), run('Nota al pie', 120, 126)],
          },
          { type: 'text', text: '12', x: 96, y: 696, width: 6, font_size: 8, paragraph_index: 1 << 30, line_index: 0 },
        ],
      },
    ],
  };
  assert.deepEqual(ourPages(displayList)[0].map((row) => row.text), ['fin del texto. 12 Sigue aquí', '12 Nota al pie']);
});

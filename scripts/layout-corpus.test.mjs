// The comparison corpus's sources (no LibreOffice needed): the same on every run, and holding
// the constructs the comparison is meant to exercise.
//   node --test scripts/layout-corpus.test.mjs
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { corpus } from './layout-corpus.mjs';

test('the corpus is the same on every run, with unique names', () => {
  const first = corpus();
  const second = corpus();
  assert.deepEqual(first, second);
  assert.equal(new Set(first.map((doc) => doc.name)).size, first.length);
  assert.ok(first.length >= 30, `${first.length} documents`);
});

test('the corpus holds every construct it is meant to compare', () => {
  const all = corpus()
    .map((doc) => doc.fodt)
    .join('\n');
  const constructs = {
    footnote: 'text:note-class="footnote"',
    endnote: 'text:note-class="endnote"',
    columns: 'fo:column-count="3"',
    'column break': 'fo:break-before="column"',
    'tab leader': 'style:leader-text="."',
    'decimal tab': 'style:type="char"',
    landscape: 'style:print-orientation="landscape"',
    'page number': '<text:page-number',
    'page count': '<text:page-count',
    'first-page header': '<style:header-first>',
    'bulleted list': 'text:list-level-style-bullet',
    'numbered list': 'text:list-level-style-number',
    'repeated table header': '<table:table-header-rows>',
    'merged cells': 'table:number-rows-spanned="2"',
    'exact line height': 'fo:line-height="14pt"',
    'at-least line height': 'style:line-height-at-least="18pt"',
    'keep together': 'fo:keep-together="always"',
    'page break before': 'fo:break-before="page"',
    justified: 'fo:text-align="justify"',
  };
  for (const [name, marker] of Object.entries(constructs)) assert.ok(all.includes(marker), name);
  for (const font of ['Carlito', 'Caladea', 'Arimo', 'Tinos', 'Cousine', 'Calibri', 'Cambria', 'Arial', 'Times New Roman'])
    assert.ok(all.includes(`style:font-name="${font}"`), font);
});

import { describe, expect, it, vi } from 'vitest';
import type { EditorMarker, SectionInfo, StructureBlock } from '../document-tab/editorSurface';
import { blockIndexOf, headingBlocks, headingLabel, pendingMarkersWithSections, sectionOfMarker } from './outline';

const para = (paragraph: number, text: string, headingLevel: number | null = null): StructureBlock => ({
  kind: 'paragraph',
  paragraph,
  text,
  headingLevel,
});
const table = (first: number, last: number): StructureBlock => ({ kind: 'table', index: 0, first, last, rows: 2, cols: 2 });

/** Blocks whose paragraphs are headings of the given levels, each followed by one body paragraph. */
function outlineOf(levels: number[]): StructureBlock[] {
  return levels.flatMap((level, i) => [para(2 * i, `Título ${i}`, level), para(2 * i + 1, 'cuerpo')]);
}

const marker = (fields: Partial<EditorMarker>): EditorMarker => ({
  id: `${fields.paragraph ?? 0}:0`,
  kind: 'pending',
  syntax: 'bracket',
  raw: '[x]',
  key: null,
  hint: null,
  paragraph: 0,
  offset: 0,
  length: 3,
  place: 'body',
  section: null,
  ...fields,
});

describe('headingBlocks', () => {
  it.each([
    { levels: [2, 3, 3, 2, 4], numbers: ['1', '1.1', '1.2', '2', '2.1.1'] },
    { levels: [3, 1], numbers: ['1.1.1', '2'] },
    { levels: [1, 1, 2, 1], numbers: ['1', '2', '2.1', '3'] },
  ])('numbers levels $levels as $numbers', ({ levels, numbers }) => {
    expect(headingBlocks(outlineOf(levels)).map((heading) => heading.number)).toEqual(numbers);
  });

  it('gives levels relative to the shallowest heading and section ends at the next heading not deeper', () => {
    const blocks = [para(0, ' Intro ', 2), para(1, 'a'), para(2, 'Sub', 3), para(3, 'b'), para(4, 'Dos', 2), table(5, 8)];
    expect(headingBlocks(blocks)).toEqual([
      { number: '1', title: 'Intro', level: 1, headingBlock: 0, lastBlock: 3 },
      { number: '1.1', title: 'Sub', level: 2, headingBlock: 2, lastBlock: 3 },
      // the table after the last heading belongs to it
      { number: '2', title: 'Dos', level: 1, headingBlock: 4, lastBlock: 5 },
    ]);
  });

  it('ignores blank headings entirely and gives nothing without headings', () => {
    const blocks = [para(0, 'Uno', 1), para(1, 'a'), para(2, '   ', 1), para(3, 'b'), para(4, 'Dos', 1)];
    const headings = headingBlocks(blocks);
    expect(headings.map((h) => [h.number, h.lastBlock])).toEqual([
      ['1', 3],
      ['2', 4],
    ]);
    expect(headingBlocks([para(0, 'a'), table(1, 4)])).toEqual([]);
  });
});

describe('headingLabel', () => {
  it.each([
    ['2', '2. Alcance', '2. Alcance'],
    ['2', 'Alcance', '2 Alcance'],
    ['2', '3. Alcance', '2 3. Alcance'],
    ['1.2', '1.2 Objeto', '1.2 Objeto'],
    ['1.2', '1.2Objeto', '1.2 1.2Objeto'],
    ['1.2', '1.2.\tObjeto', '1.2.\tObjeto'],
  ])('number %s with title %s gives %s', (number, title, label) => {
    expect(headingLabel({ number, title, level: 1, headingBlock: 0, lastBlock: 0 })).toBe(label);
  });
});

describe('blockIndexOf and sectionOfMarker', () => {
  const blocks = [para(0, 'Uno', 1), para(1, 'a'), para(2, 'Sub', 2), table(3, 6), para(7, 'Dos', 1), para(8, 'b')];
  const headings = headingBlocks(blocks);

  it('finds paragraph blocks and the table that spans a cell paragraph', () => {
    expect(blockIndexOf(blocks, 1)).toBe(1);
    expect(blockIndexOf(blocks, 5)).toBe(3);
    expect(blockIndexOf(blocks, 16_777_216)).toBe(-1);
  });

  it.each([
    ['a logical section wins', marker({ paragraph: 1, section: 'intro' }), 'intro'],
    ['the deepest heading holding a body paragraph', marker({ paragraph: 1 }), '1'],
    ['a table cell marker placed by its table', marker({ paragraph: 5, place: 'table' }), '1.1'],
    ['a body marker under the second heading', marker({ paragraph: 8 }), '2'],
    ['a header marker', marker({ paragraph: 16_777_300, place: 'headerFooter' }), ''],
    ['a text-box marker', marker({ paragraph: 16_777_216, place: 'textbox' }), ''],
  ])('%s', (_name, item, expected) => {
    expect(sectionOfMarker(item, blocks, headings)).toBe(expected);
  });

  it('gives the empty text for a body marker when there are no headings', () => {
    expect(sectionOfMarker(marker({ paragraph: 0 }), [para(0, 'a')], [])).toBe('');
  });
});

describe('pendingMarkersWithSections', () => {
  const sections: SectionInfo[] = [{ key: '2', title: 'Sección lógica dos', first: 7, last: 8, depth: 0, parent: null, locked: false }];
  const blocks = [para(0, '1. Objeto', 1), para(1, 'a [x]'), para(2, 'Otro', 1), para(3, '[y]'), para(7, 'c')];

  it('labels each pending marker with its logical section title or heading label, in marker order', () => {
    const markers = [
      marker({ paragraph: 3 }),
      marker({ paragraph: 1 }),
      marker({ paragraph: 1, kind: 'field', key: 'NOMBRE' }),
      marker({ paragraph: 7, section: '2' }),
      marker({ paragraph: 40, place: 'textbox' }),
    ];
    const editor = { markers: () => markers, structure: () => blocks, sections: () => sections };
    expect(pendingMarkersWithSections(editor).map((entry) => [entry.marker.paragraph, entry.section])).toEqual([
      // heading '2' is "Otro", but the logical section keyed '2' wins for a marker that names it
      [3, 'Sección lógica dos'],
      [1, '1. Objeto'],
      [7, 'Sección lógica dos'],
      [40, ''],
    ]);
  });

  it('reads neither structure nor sections when nothing is pending', () => {
    const editor = { markers: () => [marker({ kind: 'field' })], structure: vi.fn(() => blocks), sections: vi.fn(() => sections) };
    expect(pendingMarkersWithSections(editor)).toEqual([]);
    expect(editor.structure).not.toHaveBeenCalled();
    expect(editor.sections).not.toHaveBeenCalled();
  });
});

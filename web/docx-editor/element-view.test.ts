import { describe, expect, it } from 'vitest';
import { applyElementChanges, ElementView, type ElementChanges } from './element-view';
import { buildRegistry, patchRegistry, type DocumentElement } from './model';

const paragraph = (index: number, text = `p${index}`) => ({ type: 'paragraph', index, text }) as DocumentElement;
const table = (index: number, first: number) =>
  ({
    type: 'table',
    index,
    rich_rows: [{ cells: [{ paragraphs: [{ index: first, text: 'a' }] }, { paragraphs: [{ index: first + 1, text: 'b' }] }] }],
  }) as DocumentElement;
const withBox = (index: number, inner: number) =>
  ({ type: 'paragraph', index, text: '', images: [{ text_box: { paragraphs: [{ index: inner, text: 'caja' }] } }] }) as DocumentElement;

const change = (fields: Partial<ElementChanges>): ElementChanges => ({
  generation: 2,
  info_generation: 1,
  full: false,
  first: 0,
  removed: 0,
  elements: [],
  paragraph_shift: 0,
  text_box_shift: 0,
  table_shift: 0,
  header_footer: null,
  ...fields,
});

// p0, table 0 (p1, p2), p3, a paragraph with a text box, table 1 (p5, p6)
const list = [paragraph(0), table(0, 1), paragraph(3), withBox(4, 16777216), table(1, 5)];

// `patched`: whether the paragraph registry can follow the change without being built again.
const CASES = [
  {
    name: 'a typed character: one element replaced, the rest kept as they were',
    change: change({ first: 2, removed: 1, elements: [paragraph(3, 'p3!')] }),
    expected: [paragraph(0), table(0, 1), paragraph(3, 'p3!'), withBox(4, 16777216), table(1, 5)],
    patched: true,
  },
  {
    name: 'text typed into a paragraph holding a text box',
    change: change({ first: 3, removed: 1, elements: [withBox(4, 16777216)] }),
    expected: list,
    patched: false,
  },
  {
    name: 'a cell paragraph changed: its table replaced',
    change: change({ first: 1, removed: 1, elements: [table(0, 1)] }),
    expected: list,
    patched: false,
  },
    {
    name: 'a paragraph split in two: the paragraphs after it, in cells too, count one on',
    change: change({ first: 0, removed: 1, elements: [paragraph(0, 'p'), paragraph(1, '0')], paragraph_shift: 1 }),
    expected: [paragraph(0, 'p'), paragraph(1, '0'), table(0, 2), paragraph(4, 'p3'), withBox(5, 16777216), table(1, 6)],
    patched: false,
  },
  {
    name: 'a table inserted with a text box removed: later tables and text boxes renumbered',
    change: change({ first: 0, removed: 1, elements: [paragraph(0), table(0, 1)], table_shift: 1, paragraph_shift: 2, text_box_shift: -1 }),
    expected: [paragraph(0), table(0, 1), table(1, 3), paragraph(5, 'p3'), withBox(6, 16777215), table(2, 7)],
    patched: false,
  },
  {
    name: 'the whole list',
    change: change({ full: true, first: 0, removed: 0, elements: [paragraph(0, 'otro')] }),
    expected: [paragraph(0, 'otro')],
    patched: false,
  },
];

describe('applying element changes', () => {
  it.each(CASES)('$name', ({ change: step, expected }) => {
    const before = structuredClone(list);
    const after = applyElementChanges(list, step);
    expect(after).toEqual(expected);
    expect(list).toEqual(before);
    if (!step.full && step.paragraph_shift === 0) expect(after[4]).toBe(list[4]);
  });

  it.each(CASES)('the paragraph registry after $name', ({ change: step, patched }) => {
    const registry = patchRegistry(buildRegistry(list, []), list, step);
    expect(registry !== null).toBe(patched);
    if (registry) expect(registry).toEqual(buildRegistry(applyElementChanges(list, step), []));
  });

  it('refuses changes that do not fit the list it holds', () => {
    expect(() => applyElementChanges(list, change({ first: 4, removed: 2 }))).toThrow(/do not fit/);
  });
});

describe('the element view', () => {
  it('asks for changes since the generations it holds and starts over with another session', () => {
    const asked: Array<[number | null | undefined, number | null | undefined]> = [];
    const answers = [
      change({ full: true, generation: 5, info_generation: 3, elements: [paragraph(0)], header_footer: [] }),
      change({ generation: 6, info_generation: 3, first: 0, removed: 1, elements: [paragraph(0, 'x')] }),
      change({ generation: 6, info_generation: 3, first: 1 }),
    ];
    const session = {
      document_elements_changes_json(since?: number | null, sinceInfo?: number | null) {
        asked.push([since, sinceInfo]);
        return JSON.stringify(answers.shift());
      },
    };
    const view = new ElementView();
    expect([view.refresh(session), view.refresh(session), view.refresh(session)]).toEqual([true, true, false]);
    expect(view.elements).toEqual([paragraph(0, 'x')]);
    expect(asked).toEqual([
      [null, null],
      [5, 3],
      [6, 3],
    ]);
    answers.push(change({ full: true, generation: 1, info_generation: 1, elements: [], header_footer: [] }));
    view.refresh({ document_elements_changes_json: session.document_elements_changes_json });
    expect(asked.at(-1)).toEqual([null, null]);
  });
});

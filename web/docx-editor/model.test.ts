import { describe, expect, it } from 'vitest';
import {
  buildRegistry,
  ENDNOTE_PARAGRAPH_BASE,
  flowOf,
  FOOTNOTE_PARAGRAPH_BASE,
  HEADER_FOOTER_PARAGRAPH_BASE,
  isHeaderFooterParagraph,
  type DocumentElement,
  type ParagraphInfo,
} from './model';
import { stepPosition } from './text-nav';

const paragraph = (index: number, text: string, extra: Partial<ParagraphInfo> = {}): ParagraphInfo =>
  ({ index, text, ...extra }) as ParagraphInfo;

describe('paragraph registry', () => {
  // The engine lists note paragraphs after the headers and footers.
  const body: DocumentElement[] = [
    { type: 'paragraph', ...paragraph(0, 'Cuerpo') },
    { type: 'paragraph', ...paragraph(1, 'Fin') },
  ];
  const others = [
    paragraph(HEADER_FOOTER_PARAGRAPH_BASE, 'Pie', { part_slot: 0 } as Partial<ParagraphInfo>),
    paragraph(FOOTNOTE_PARAGRAPH_BASE + 2, 'Nota uno'),
    paragraph(FOOTNOTE_PARAGRAPH_BASE + 3, 'Nota dos'),
    paragraph(ENDNOTE_PARAGRAPH_BASE, 'Final'),
  ];
  const registry = buildRegistry(body, others);

  it('puts footnotes and endnotes in flows of their own, apart from the headers and footers', () => {
    const containers = registry.list.map((entry) => [entry.index, entry.container]);
    expect(containers).toEqual([
      [0, 'body'],
      [1, 'body'],
      [HEADER_FOOTER_PARAGRAPH_BASE, 'hf:0'],
      [FOOTNOTE_PARAGRAPH_BASE + 2, 'note:footnotes'],
      [FOOTNOTE_PARAGRAPH_BASE + 3, 'note:footnotes'],
      [ENDNOTE_PARAGRAPH_BASE, 'note:endnotes'],
    ]);
    expect(flowOf('note:footnotes')).toBe('note:footnotes');
    expect([HEADER_FOOTER_PARAGRAPH_BASE, FOOTNOTE_PARAGRAPH_BASE, 5].map(isHeaderFooterParagraph)).toEqual([true, false, false]);
  });

  it('moves the caret from note to note but never out of the notes', () => {
    const endOfFirst = { paragraph: FOOTNOTE_PARAGRAPH_BASE + 2, offset: 8 };
    expect(stepPosition(registry, endOfFirst, 1, false)).toEqual({ paragraph: FOOTNOTE_PARAGRAPH_BASE + 3, offset: 0 });
    const endOfLast = { paragraph: FOOTNOTE_PARAGRAPH_BASE + 3, offset: 8 };
    expect(stepPosition(registry, endOfLast, 1, false)).toEqual(endOfLast);
    const endOfBody = { paragraph: 1, offset: 3 };
    expect(stepPosition(registry, endOfBody, 1, false)).toEqual(endOfBody);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pageDamage } from './damage';
import type { DisplayItem, DisplayPage, TextItem } from './display-list';
import { buildPageCard, paintCard, updateCard } from './page-card';
import { useMeasuringContext } from './text-measure';
import { RecordingContext } from './testing/recording-context';

function text(y: number, words: string, size = 12): TextItem {
  return {
    type: 'text',
    x: 96,
    y,
    height: 16,
    font_size: size,
    runs: [{ text: words, x: 96, width: 100 }],
    line: { top: y - 12, left: 96, right: 720, space_extra: 0 },
  };
}

const lines = [text(100, 'uno'), text(120, 'dos'), text(140, 'tres'), text(160, 'cuatro')];
const cell: DisplayItem = { type: 'table_cell', x: 90, y: 110, width: 200, height: 40, borders: { top: { val: 'single', sz_px: 2 } } };
const picture: DisplayItem = { type: 'image', data_url: 'data:image/png;base64,AA', x: 100, y: 600, width: 50, height: 50 };

function sheet(items: DisplayItem[], extra: Partial<DisplayPage> = {}): DisplayPage {
  return { page_number: 1, width: 816, height: 1056, items, ...extra };
}

describe('the changed part of a page', () => {
  const retyped = [lines[0]!, text(120, 'dos!'), lines[2]!, lines[3]!];

  it.each<[string, DisplayItem[], DisplayItem[], { top: number; bottom: number } | 'empty' | 'whole']>([
    ['nothing changed', lines, lines.map((item) => structuredClone(item)), 'empty'],
    ['one line retyped: that line only', lines, retyped, { top: 120 - 18 - 1, bottom: 120 + 9 + 3 + 1 }],
    ['a line added at the end', lines, [...lines, text(180, 'cinco')], { top: 180 - 18 - 1, bottom: 180 + 9 + 3 + 1 }],
    ['a line inserted: from it to the end', lines, [lines[0]!, text(120, 'nueva'), ...lines.slice(1).map((item) => text(item.y + 20, item.runs![0]!.text))], { top: 120 - 18 - 1, bottom: 180 + 9 + 3 + 1 }],
    ['a larger font reaches higher', lines, [lines[0]!, text(120, 'dos', 30), lines[2]!, lines[3]!], { top: 120 - 45 - 1, bottom: 120 + 22.5 + 3 + 1 }],
    ['a cell border grows with its width', [cell], [{ ...cell, height: 50 }], { top: 110 - 6, bottom: 160 + 6 }],
    ['a watermark changed', [{ type: 'watermark', text: 'A', x: 400, y: 500 }], [{ type: 'watermark', text: 'B', x: 400, y: 500 }], 'whole'],
  ])('%s', (_name, before, after, expected) => {
    const damage = pageDamage(sheet(before), sheet(after));
    if (expected === 'whole') expect(damage).toBeNull();
    else if (expected === 'empty') expect(damage).toEqual({ left: 0, top: 0, right: 0, bottom: 0 });
    else expect(damage).toMatchObject(expected);
  });

  it('asks for the whole page when its size or background changes', () => {
    expect(pageDamage(sheet(lines), sheet(lines, { height: 800 }))).toBeNull();
    expect(pageDamage(sheet(lines), sheet(lines, { bg_color: 'FFEEDD' }))).toBeNull();
  });

  it('keeps within the page, text spanning its whole width', () => {
    expect(pageDamage(sheet([text(5, 'a')]), sheet([text(5, 'b')]))).toEqual({ left: 0, top: 0, right: 816, bottom: 5 + 9 + 3 + 1 });
  });
});

describe('painting a changed page over', () => {
  let contexts: Map<HTMLCanvasElement, RecordingContext>;
  beforeEach(() => {
    useMeasuringContext(new RecordingContext());
    contexts = new Map();
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
      if (!contexts.has(this)) contexts.set(this, new RecordingContext());
      return contexts.get(this) as unknown as CanvasRenderingContext2D;
    });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    useMeasuringContext(null);
  });

  const options = { zoom: 1, pageLabels: false, pageLabel: () => '', devicePixelRatio: 2, gridlines: false };

  function painted(items: DisplayItem[]) {
    const card = buildPageCard(sheet(items), 1, options);
    void paintCard(card, options);
    const ctx = card.canvas.getContext('2d') as unknown as RecordingContext;
    ctx.calls = [];
    return { card, ctx };
  }

  it('clips to the changed band in device pixels and paints there, in order, only what reaches it', () => {
    const shaded = { ...cell, bg_color: 'D9E2F3' };
    const { card, ctx } = painted([text(60, 'uno'), shaded, lines[1]!, picture]);
    updateCard(card, sheet([text(60, 'uno'), shaded, text(120, 'dos!'), picture]), options);
    // The band of the retyped line, 2 device pixels per page pixel, one pixel wider each way.
    expect(ctx.ops('rect').map((call) => call.args)).toEqual([[0, 2 * (120 - 19) - 1, 2 * 816 + 1, 2 * (120 + 13) + 1 - (2 * (120 - 19) - 1)]]);
    expect(ctx.ops('clip')).toHaveLength(1);
    // The background first, then the cell under the line and the line itself; not the line
    // above, nor the picture far below.
    expect(ctx.calls.filter((call) => ['fillRect', 'fillText', 'drawImage'].includes(call.op)).map((call) => call.op)).toEqual([
      'fillRect',
      'fillRect',
      'fillText',
    ]);
    expect(ctx.ops('fillText').map((call) => call.args[0])).toEqual(['dos!']);
    expect(ctx.ops('fillRect')[0]).toMatchObject({ fillStyle: '#FFFFFF' });
  });

  it('paints the whole page when the change has no known extent or the page another size', () => {
    for (const [before, after] of [
      [sheet([lines[0]!, { type: 'watermark', text: 'A', x: 1, y: 1 }]), sheet([lines[0]!, { type: 'watermark', text: 'B', x: 1, y: 1 }])],
      [sheet(lines), sheet(lines, { height: 900 })],
    ] as const) {
      const card = buildPageCard(before, 1, options);
      void paintCard(card, options);
      const ctx = card.canvas.getContext('2d') as unknown as RecordingContext;
      ctx.calls = [];
      updateCard(card, after, options);
      expect(ctx.ops('clip')).toHaveLength(0);
      expect(ctx.ops('fillRect')[0]?.args).toEqual([0, 0, 816, after.height]);
    }
  });

  it('paints nothing for a page that came back the same', () => {
    const { card, ctx } = painted(lines);
    updateCard(card, sheet(lines.map((item) => structuredClone(item))), options);
    expect(ctx.calls).toEqual([]);
  });
});

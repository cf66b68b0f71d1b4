import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DisplayItem, DisplayPage, TextItem } from './display-list';
import { paintItems, paintPage } from './paint';
import { useMeasuringContext } from './text-measure';
import { asContext, RecordingContext } from './testing/recording-context';

beforeEach(() => useMeasuringContext(new RecordingContext()));
afterEach(() => {
  useMeasuringContext(null);
  vi.unstubAllGlobals();
});

function paint(items: DisplayItem[], gridlines = true): RecordingContext {
  const ctx = new RecordingContext();
  paintItems(asContext(ctx), items, { gridlines });
  return ctx;
}

const cell = { type: 'table_cell', x: 10, y: 20, width: 100, height: 30 } as const;

describe('table cells', () => {
  it('draws dashed grey gridlines on borderless edges only when gridlines are on', () => {
    const on = paint([cell], true).ops('stroke');
    expect(on).toHaveLength(4);
    for (const call of on) {
      expect(call).toMatchObject({ strokeStyle: 'rgba(100, 116, 139, 0.45)', lineWidth: 0.5, lineDash: [2, 2] });
    }
    expect(paint([cell], false).ops('stroke')).toHaveLength(0);
  });

  it.each([
    ['single', 2, [[]], [2]],
    ['dashed', 2, [[8, 4]], [2]],
    ['dashSmallGap', 1, [[4, 2]], [1]],
    ['dotted', 2, [[2, 3]], [2]],
    ['double', 3, [[], []], [1.5, 1.5]],
    ['double', 0.5, [[], []], [0.5, 0.5]],
  ])('a %s border of %d px strokes with dashes %j and widths %j', (val, size, dashes, widths) => {
    const ctx = paint([{ ...cell, borders: { top: { val, sz_px: size, color: 'FF0000' } } }], false);
    const strokes = ctx.ops('stroke');
    expect(strokes.map((call) => call.lineDash)).toEqual(dashes);
    expect(strokes.map((call) => call.lineWidth)).toEqual(widths);
    expect(strokes.every((call) => call.strokeStyle === '#FF0000')).toBe(true);
  });

  it('offsets the two lines of a double border to each side of the edge', () => {
    const ctx = paint([{ ...cell, borders: { left: { val: 'double', sz_px: 2 } } }], false);
    expect(ctx.ops('moveTo').map((call) => call.args)).toEqual([
      [8, 20],
      [12, 20],
    ]);
  });

  it('fills the shading and paints an invalid shading in the default, not in the previous colour', () => {
    const ctx = paint([
      { ...cell, bg_color: 'D9E2F3' },
      { ...cell, bg_color: 'not-a-colour' },
    ]);
    expect(ctx.ops('fillRect').map((call) => call.fillStyle)).toEqual(['#D9E2F3', '#FFFFFF']);
  });
});

describe('text', () => {
  const base: TextItem = { type: 'text', x: 50, y: 100, font_size: 20, font_family: 'Garamond', color: '#111111' };

  it('moves past a tab run without painting it', () => {
    const ctx = paint([
      { ...base, runs: [{ text: 'A' }, { text: '\t', width: 40 }, { text: 'B' }] },
    ]);
    expect(ctx.ops('fillText').map((call) => call.args)).toEqual([
      ['A', 50, 100],
      ['B', 100, 100],
    ]);
  });

  it('paints a justified run word by word with the extra space after each blank', () => {
    const ctx = paint([{ ...base, line: { space_extra: 5 }, runs: [{ text: 'ab  cd e' }] }]);
    // Character width 10, blank 10: "ab" at 50, two blanks (+15 each), "cd" at 100, "e" at 135.
    expect(ctx.ops('fillText').map((call) => call.args)).toEqual([
      ['ab', 50, 100],
      ['cd', 100, 100],
      ['e', 135, 100],
    ]);
  });

  it('paints kerned runs with kerning, keeping their widths apart, and turns it off after', () => {
    const ctx = paint([
      { ...base, line: { space_extra: 5 }, runs: [{ text: 'ab cd', kerning: true }, { text: 'ef gh' }] },
      { ...base, runs: [{ text: 'ij', kerning: true }] },
    ]);
    const calls = ctx.ops('fillText');
    // Kerned character width 9: "cd" after "ab" (18), the blank (9) and 5 more; the plain
    // run goes on from there with its own width 10.
    expect(calls.map((call) => [call.args, call.fontKerning])).toEqual([
      [['ab', 50, 100], 'normal'],
      [['cd', 82, 100], 'normal'],
      [['ef', 100, 100], 'none'],
      [['gh', 135, 100], 'none'],
      [['ij', 50, 100], 'normal'],
    ]);
    expect(ctx.fontKerning).toBe('none');
  });

  it('measures each word once per font when a canvas is painted again', () => {
    const ctx = new RecordingContext();
    const measured = vi.spyOn(ctx, 'measureText');
    const items = (second: string): DisplayItem[] => [
      { ...base, line: { space_extra: 5 }, runs: [{ text: 'ab cd' }, { text: 'ab', bold: true }] },
      { ...base, runs: [{ text: second }] },
    ];
    paintItems(asContext(ctx), items('uno'), { gridlines: false });
    const first = measured.mock.calls.map(([text]) => text);
    measured.mockClear();
    paintItems(asContext(ctx), items('unos'), { gridlines: false });
    // The blank, "ab", "cd", bold "ab" and "uno" the first time; only the changed run then.
    expect(first).toEqual([' ', 'ab', 'cd', 'ab', 'uno']);
    expect(measured.mock.calls.map(([text]) => text)).toEqual(['unos']);
    expect(ctx.ops('fillText').at(-1)?.args).toEqual(['unos', 50, 100]);
  });

  it('takes run formatting before the item and underlines from start to end', () => {
    const ctx = paint([
      {
        ...base,
        runs: [
          { text: 'Hi', x: 60, bold: true, italic: true, underline: true, color: '00FF00', font_size: 10, font_family: 'Arial' },
          { text: 'yo', color: 'bogus' },
        ],
      },
    ]);
    const [first, second] = ctx.ops('fillText');
    expect(first).toMatchObject({ args: ['Hi', 60, 100], fillStyle: '#00FF00', font: 'italic 700 10px "Arimo", "Arial", Helvetica, sans-serif' });
    expect(second).toMatchObject({ args: ['yo', 70, 100], fillStyle: '#000000', font: '20px "Garamond", "Carlito", "Arimo", sans-serif' });
    expect(ctx.ops('moveTo')[0]?.args).toEqual([60, 102]);
    expect(ctx.ops('lineTo')[0]?.args).toEqual([70, 102]);
    expect(ctx.ops('stroke')[0]).toMatchObject({ strokeStyle: '#00FF00', lineWidth: 1 });
  });

  it.each([
    ['right', 'right'],
    ['center', 'center'],
    ['both', 'left'],
  ])('paints a text without runs aligned %s', (align, textAlign) => {
    const ctx = paint([{ ...base, text: 'Label', align, font_size: undefined }]);
    expect(ctx.ops('fillText')[0]).toMatchObject({ args: ['Label', 50, 100], textAlign });
    expect(ctx.ops('fillText')[0]?.font.startsWith('14.66px ')).toBe(true);
  });
});

describe('other items', () => {
  it('paints the watermark rotated about its centre and skips unknown kinds', () => {
    const ctx = paint([
      { type: 'watermark', text: 'BORRADOR', x: 408, y: 528, rotation_deg: -30, opacity: 0.2, font_size: 73.44 },
      { type: 'sparkle' } as unknown as DisplayItem,
    ]);
    expect(ctx.ops('translate')[0]?.args).toEqual([408, 528]);
    expect(ctx.ops('rotate')[0]?.args[0]).toBeCloseTo(-Math.PI / 6);
    expect(ctx.ops('fillText')[0]).toMatchObject({
      args: ['BORRADOR', 0, 0],
      fillStyle: '#64748B',
      globalAlpha: 0.2,
      font: '700 73.44px "Arimo", "Arial", sans-serif',
      textAlign: 'center',
    });
    expect(ctx.calls.filter((call) => !['translate', 'rotate', 'fillText'].includes(call.op))).toEqual([]);
  });

  it.each([
    ['ellipse', 'ellipse', 1],
    ['roundRect', 'arcTo', 1],
    ['rect', 'rect', 1],
    ['line', 'lineTo', 0],
  ])('outlines a %s shape with %s and fills it %d times', (geometry, op, fills) => {
    const ctx = paint([
      { type: 'shape', x: 0, y: 0, width: 60, height: 30, geometry, fill: '#FF0000', stroke: '#0000FF', stroke_width: 2 },
    ]);
    expect(ctx.ops(op).length).toBeGreaterThan(0);
    expect(ctx.ops('fill')).toHaveLength(fills);
    expect(ctx.ops('stroke')[0]).toMatchObject({ strokeStyle: '#0000FF', lineWidth: 2 });
  });

  it('paints nothing for a shape without fill and stroke, and a rule in its default colour', () => {
    const ctx = paint([
      { type: 'shape', x: 0, y: 0, width: 60, height: 30, geometry: 'rect', fill: null, stroke: null },
      { type: 'line', x1: 0, y1: 5, x2: 100, y2: 5, line_width: 0.75 },
    ]);
    expect(ctx.ops('rect')).toHaveLength(0);
    expect(ctx.ops('stroke')[0]).toMatchObject({ strokeStyle: '#CBD5E1', lineWidth: 0.75 });
  });

  it('fills a page without a background colour in white at the requested scale', () => {
    const ctx = new RecordingContext();
    const page: DisplayPage = { page_number: 1, width: 816, height: 1056, items: [] };
    paintPage(asContext(ctx), page, 3, { gridlines: true });
    expect(ctx.ops('scale')[0]?.args).toEqual([3, 3]);
    expect(ctx.ops('fillRect')[0]).toMatchObject({ args: [0, 0, 816, 1056], fillStyle: '#FFFFFF' });
    expect(ctx).toMatchObject({ textRendering: 'optimizeSpeed', fontKerning: 'none' });
  });
});

describe('pictures', () => {
  class FakeImage {
    static made: FakeImage[] = [];
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    naturalWidth = 0;
    src = '';
    constructor() {
      FakeImage.made.push(this);
    }
  }

  it('reports a pending decode, draws the picture once decoded and never decodes a URL twice', async () => {
    vi.stubGlobal('Image', FakeImage);
    const item = { type: 'image', data_url: 'data:image/png;base64,AAAA', x: 1, y: 2, width: 30, height: 40, opacity: 0.5 } as const;
    const first = new RecordingContext();
    const pending = paintItems(asContext(first), [item], { gridlines: false });
    expect(pending).toHaveLength(1);
    expect(first.ops('drawImage')).toHaveLength(0);
    const image = FakeImage.made[0]!;
    image.naturalWidth = 3;
    image.onload?.();
    await Promise.all(pending);
    const second = paint([item, { ...item, x: 99 }]);
    expect(second.ops('drawImage').map((call) => [call.args.slice(1), call.globalAlpha])).toEqual([
      [[1, 2, 30, 40], 0.5],
      [[99, 2, 30, 40], 0.5],
    ]);
    expect(FakeImage.made).toHaveLength(1);
  });

  it('never draws a picture that fails to decode, and stops waiting for it', async () => {
    vi.stubGlobal('Image', FakeImage);
    const item = { type: 'image', data_url: 'data:image/png;base64,broken', x: 0, y: 0, width: 5, height: 5 } as const;
    const pending = paintItems(asContext(new RecordingContext()), [item], { gridlines: false });
    expect(pending).toHaveLength(1);
    FakeImage.made.at(-1)!.onerror?.();
    await Promise.all(pending);
    const again = new RecordingContext();
    expect(paintItems(asContext(again), [item], { gridlines: false })).toEqual([]);
    expect(again.ops('drawImage')).toEqual([]);
  });

  it('never loads a picture address that is not an image data URL', () => {
    vi.stubGlobal('Image', FakeImage);
    FakeImage.made = [];
    const pending = paintItems(
      asContext(new RecordingContext()),
      [
        { type: 'image', data_url: 'https://example.invalid/x.png', x: 0, y: 0, width: 1, height: 1 },
        { type: 'image', data_url: 'javascript:alert(1)', x: 0, y: 0, width: 1, height: 1 },
      ],
      { gridlines: false },
    );
    expect(pending).toEqual([]);
    expect(FakeImage.made).toEqual([]);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PageDisplayList } from './display-list';
import { displayListFonts, fontLoadRequests, FontWatch } from './font-watch';
import { useMeasuringContext } from './text-measure';
import { RecordingContext } from './testing/recording-context';

const list: PageDisplayList = {
  total_pages: 2,
  pages: [
    {
      page_number: 1,
      width: 816,
      height: 1056,
      items: [
        {
          type: 'text',
          x: 0,
          y: 10,
          font_family: 'Calibri',
          runs: [
            { text: 'a', bold: true },
            { text: 'b', italic: true, font_family: 'Times New Roman' },
            { text: 'c', bold: true },
          ],
        },
        { type: 'table_cell', x: 0, y: 0, width: 10, height: 10, font_family: 'Courier New', font_weight: '700' },
      ],
    },
    { page_number: 2, unchanged: true },
  ],
};

beforeEach(() => useMeasuringContext(new RecordingContext()));
afterEach(() => useMeasuringContext(null));

describe('font strings of a display list', () => {
  it('collects each run and cell font once, at 16 px', () => {
    expect(displayListFonts(list)).toEqual([
      '700 16px "Calibri", "Carlito", "Segoe UI", Roboto, sans-serif',
      'italic 16px "Tinos", "Times New Roman", Georgia, serif',
      '700 16px "Consolas", "Cousine", monospace',
    ]);
  });

  it.each([
    ['italic 700 16px "Tinos", "Times New Roman", Georgia, serif', ['italic 700 16px "Tinos"', 'italic 700 16px "Times New Roman"', 'italic 700 16px Georgia']],
    ['16px monospace', []],
    ['caption', ['caption']],
  ])('splits %j into one request per named family', (font, requests) => {
    expect(fontLoadRequests(font)).toEqual(requests);
  });
});

describe('FontWatch', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setUp(loaded: number[] = []) {
    let width = '100.00';
    const host = { hasDocument: () => true, resetMeasurements: vi.fn(), renderFull: vi.fn() };
    const load = vi.fn(() => Promise.resolve(loaded.map(() => ({}) as FontFace)));
    const watch = new FontWatch(host, {
      fonts: { load, addEventListener: vi.fn(), removeEventListener: vi.fn() },
      requestAnimationFrame: (callback) => setTimeout(callback, 16),
      cancelAnimationFrame: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
      fingerprint: () => width,
    });
    host.renderFull.mockImplementation(() => watch.recordFingerprint());
    return { host, load, watch, setWidth: (value: string) => (width = value) };
  }

  it('lays out once more when a face arriving two seconds late changes the widths', async () => {
    const { host, watch, setWidth } = setUp();
    watch.recordFingerprint();
    watch.loadDisplayListFonts(list);
    await vi.advanceTimersByTimeAsync(2000);
    expect(host.renderFull).not.toHaveBeenCalled();
    setWidth('97.31');
    await vi.advanceTimersByTimeAsync(20000);
    expect(host.renderFull).toHaveBeenCalledTimes(1);
    expect(host.resetMeasurements).toHaveBeenCalledTimes(1);
  });

  it('schedules no checks when the list brings no new font string', async () => {
    const { host, load, watch, setWidth } = setUp();
    watch.recordFingerprint();
    watch.loadDisplayListFonts(list);
    await vi.advanceTimersByTimeAsync(7000);
    load.mockClear();
    watch.loadDisplayListFonts(list);
    setWidth('1.00');
    await vi.advanceTimersByTimeAsync(7000);
    expect(load).not.toHaveBeenCalled();
    expect(host.renderFull).not.toHaveBeenCalled();
  });

  it('coalesces relayout requests into one per frame and relays out when a requested face loads', async () => {
    const { host, watch } = setUp([1]);
    watch.requestRelayout();
    watch.requestRelayout();
    watch.requestRelayout();
    await vi.advanceTimersByTimeAsync(16);
    expect(host.renderFull).toHaveBeenCalledTimes(1);
    watch.loadDisplayListFonts(list);
    await vi.advanceTimersByTimeAsync(16);
    expect(host.renderFull).toHaveBeenCalledTimes(2);
    watch.destroy();
    await vi.advanceTimersByTimeAsync(10000);
    expect(host.renderFull).toHaveBeenCalledTimes(2);
  });
});

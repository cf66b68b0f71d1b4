import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PageDisplayList } from './display-list';
import { displayListFonts, fontLoadRequests, FontWatch, loadEditorFaces } from './font-watch';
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

  // `faces`: the page's faces; `load` answers with those of the requested family.
  function setUp(faces: Array<{ family: string; status: FontFaceLoadStatus }> = []) {
    let width = '100.00';
    const host = { hasDocument: () => true, resetMeasurements: vi.fn(), renderFull: vi.fn() };
    const all = faces as FontFace[];
    const load = vi.fn((request: string) => Promise.resolve(all.filter((face) => request.includes(`"${face.family}"`))));
    let onLoadingDone: (event: Event) => void = () => {};
    const watch = new FontWatch(host, {
      fonts: {
        load,
        forEach: (callback: (face: FontFace) => void) => all.forEach((face) => callback(face)),
        addEventListener: (_name: string, listener: unknown) => (onLoadingDone = listener as (event: Event) => void),
        removeEventListener: vi.fn(),
      } as never,
      requestAnimationFrame: (callback) => setTimeout(callback, 16),
      cancelAnimationFrame: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
      fingerprint: (fonts) => ([...fonts].length === 0 ? '' : width),
    });
    host.renderFull.mockImplementation(() => watch.recordFingerprint());
    const loadingDone = (loaded: FontFace[]) => onLoadingDone(Object.assign(new Event('loadingdone'), { fontfaces: loaded }));
    return { host, load, watch, all, loadingDone, setWidth: (value: string) => (width = value) };
  }

  // A render as the renderer does it: fingerprint and faces before the layout, fonts after.
  function render(watch: FontWatch) {
    watch.recordFingerprint();
    watch.loadDisplayListFonts(list);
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

  it('coalesces relayout requests into one per frame', async () => {
    const { host, watch } = setUp();
    watch.requestRelayout();
    watch.requestRelayout();
    watch.requestRelayout();
    await vi.advanceTimersByTimeAsync(16);
    expect(host.renderFull).toHaveBeenCalledTimes(1);
    watch.destroy();
    await vi.advanceTimersByTimeAsync(10000);
    expect(host.renderFull).toHaveBeenCalledTimes(1);
  });

  it('does not lay a first render out again when its faces were loaded before it', async () => {
    const { host, load, watch, all, loadingDone } = setUp([
      { family: 'Carlito', status: 'loaded' },
      { family: 'Tinos', status: 'loaded' },
    ]);
    render(watch);
    await vi.advanceTimersByTimeAsync(0);
    expect(load).toHaveBeenCalled();
    loadingDone(all); // the late event of the loads that came before the layout
    await vi.advanceTimersByTimeAsync(7000);
    expect(host.renderFull).not.toHaveBeenCalled();
  });

  it.each([
    ['the requested face', 'Carlito', 1],
    ['a face the document is not painted in', 'KaTeX_Main', 0],
  ])('lays out again once when %s finishes loading after the layout', async (_name, family, relayouts) => {
    const { host, watch, all, loadingDone } = setUp([{ family, status: 'unloaded' }]);
    render(watch);
    (all[0] as { status: FontFaceLoadStatus }).status = 'loaded';
    loadingDone(all);
    await vi.advanceTimersByTimeAsync(7000);
    expect(host.renderFull).toHaveBeenCalledTimes(relayouts);
  });

  it('lays out again when a face requested after the render arrives', async () => {
    const face = { family: 'Tinos', status: 'unloaded' as FontFaceLoadStatus };
    const { host, load, watch } = setUp([face]);
    load.mockImplementation(async (request: string) => {
      if (!request.includes('"Tinos"')) return [];
      face.status = 'loaded';
      return [face as FontFace];
    });
    render(watch);
    await vi.advanceTimersByTimeAsync(16);
    expect(host.renderFull).toHaveBeenCalledTimes(1);
  });
});

describe('FontWatch in the page', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('cancels a frame it asked for without stopping a timer that has the same number', () => {
    // The page numbers frames and timers apart, so the same number can name both.
    const frames: Array<() => void> = [];
    const cancelled: number[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: () => void) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', (handle: number) => cancelled.push(handle));
    const clearTimer = vi.spyOn(globalThis, 'clearTimeout');
    const host = { hasDocument: () => true, resetMeasurements: vi.fn(), renderFull: vi.fn() };
    const watch = new FontWatch(host, { fonts: null, fingerprint: () => '' });
    watch.requestRelayout();
    watch.requestRelayout();
    expect(cancelled).toEqual([1]);
    expect(clearTimer).not.toHaveBeenCalledWith(1);
    frames[1]!();
    expect(host.renderFull).toHaveBeenCalledTimes(1);
    watch.destroy();
    expect(cancelled).toEqual([1]);
  });
});

describe('the editor faces', () => {
  it('loads the faces of the stand-in families once, and looks again while there are none', async () => {
    const face = (family: string, fails = false) => ({ family, load: vi.fn(() => (fails ? Promise.reject(new Error('404')) : Promise.resolve())) });
    const faces = [face('Carlito'), face('"Tinos"', true), face('KaTeX_Main')];
    await loadEditorFaces({ forEach: () => {} });
    const set = { forEach: (callback: (face: FontFace) => void) => faces.forEach((f) => callback(f as unknown as FontFace)) };
    await loadEditorFaces(set);
    await loadEditorFaces(set);
    expect(faces.map((f) => f.load.mock.calls.length)).toEqual([1, 1, 0]);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DisplayPage } from './display-list';
import { canvasGeometry, keepSpareCanvas, MAX_CANVAS_AREA, MAX_CANVAS_SIDE } from './page-card';
import { PageRenderer, type RenderSession } from './renderer';
import { useMeasuringContext } from './text-measure';
import { RecordingContext } from './testing/recording-context';

function page(number: number, width = 816, revision = 0): DisplayPage {
  return { page_number: number, width, height: 1056, items: [{ type: 'text', x: 0, y: 20, text: `p${number}.${revision}` }] };
}

// An engine stand-in: `pages` is the document; `changed` the pages an incremental layout sends.
class FakeSession implements RenderSession {
  pages = 10;
  changed: number[] | null = null;
  fail: string | null = null;
  calls: Array<{ incremental: boolean | null | undefined; watermark: string | null | undefined }> = [];
  compute_canvas_layout_json(watermark: string | null | undefined, _opacity: number, _measure: unknown, incremental?: boolean | null): string {
    this.calls.push({ incremental, watermark });
    if (this.fail) throw this.fail;
    // A page reported as changed has new text.
    const pages = Array.from({ length: this.pages }, (_, index) => {
      const number = index + 1;
      return incremental && this.changed && !this.changed.includes(number)
        ? { page_number: number, unchanged: true }
        : page(number, 816, this.calls.length);
    });
    return JSON.stringify({ total_pages: this.pages, page_width: 816, page_height: 1056, pages });
  }
  reset_measurements(): void {}
}

// An engine that stops at the page limit it is given, as the engine does for a long document.
class PagedSession extends FakeSession {
  limits: Array<number | null | undefined> = [];
  laid = 0;
  compute_canvas_layout_pages_json(
    watermark: string | null | undefined,
    opacity: number,
    measure: unknown,
    incremental?: boolean | null,
    pageLimit?: number | null,
  ): string {
    this.limits.push(pageLimit);
    const before = this.laid;
    this.laid = Math.min(this.pages, pageLimit ?? this.pages);
    const whole = JSON.parse(this.compute_canvas_layout_json(watermark, opacity, measure, incremental));
    // Pages beyond those of the last call come whole.
    whole.pages = whole.pages.slice(0, this.laid).map((entry: DisplayPage, index: number) => (index < before ? entry : page(index + 1)));
    whole.total_pages = this.laid;
    return JSON.stringify(whole);
  }
  layout_pending(): boolean {
    return this.laid < this.pages;
  }
}

let container: HTMLElement;
beforeEach(() => {
  useMeasuringContext(new RecordingContext());
  const contexts = new WeakMap<HTMLCanvasElement, RecordingContext>();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    if (!contexts.has(this)) contexts.set(this, new RecordingContext());
    return contexts.get(this) as unknown as CanvasRenderingContext2D;
  });
  container = document.createElement('div');
  document.body.append(container);
});
afterEach(() => {
  vi.restoreAllMocks();
  useMeasuringContext(null);
  container.remove();
});

function setUp(hooks = {}) {
  const session = new FakeSession();
  const renderer = new PageRenderer({
    container,
    pageLabel: (number, count) => `Página ${number} de ${count}`,
    hooks,
    fontEnvironment: { fonts: null, setTimeout: () => 0, clearTimeout: () => {} },
  });
  renderer.setSession(session);
  return { session, renderer };
}

const canvases = () => [...container.querySelectorAll('canvas')];

/** Runs `test` with fake timers and animation frames 16 ms apart. */
function withFrames(test: () => void): void {
  vi.useFakeTimers();
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => setTimeout(() => callback(0), 16));
  try {
    test();
  } finally {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  }
}

describe('render step', () => {
  it('paints over only the page the engine reports as changed, in the card it already has', () => {
    const { session, renderer } = setUp();
    renderer.render({ full: true });
    const before = canvases();
    const cards = [...container.querySelectorAll('.docx-editor-page')];
    expect(before).toHaveLength(10);
    expect(container.querySelector('.docx-editor-page-label')?.textContent).toBe('Página 1 de 10');
    const texts = () =>
      before.map((canvas) => (canvas.getContext('2d') as unknown as RecordingContext).ops('fillText').map((call) => call.args[0]));
    const painted = texts().map((list) => list.length);
    session.changed = [3];
    renderer.render();
    expect(session.calls.map((call) => call.incremental)).toEqual([false, true]);
    expect(canvases()).toEqual(before);
    expect([...container.querySelectorAll('.docx-editor-page')]).toEqual(cards);
    expect(texts().map((list, index) => list.length - painted[index]!)).toEqual([0, 0, 1, 0, 0, 0, 0, 0, 0, 0]);
    expect(renderer.cardMap.get(3)?.page).toBe(renderer.lastDisplayList?.pages[2]);
    expect(renderer.lastDisplayList?.pages.map((p) => p.page_number)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  });

  it('shows the new page count on every label, changed page or not', () => {
    const { session, renderer } = setUp();
    renderer.render();
    session.pages = 11;
    session.changed = [10, 11];
    renderer.render();
    const labels = [...container.querySelectorAll('.docx-editor-page-label')].map((label) => label.textContent);
    expect(labels[0]).toBe('Página 1 de 11');
    expect(labels[10]).toBe('Página 11 de 11');
  });

  it('removes the cards beyond a shorter document and appends the cards of a longer one', () => {
    const { session, renderer } = setUp();
    renderer.render();
    session.pages = 4;
    session.changed = [4];
    renderer.render();
    expect(canvases().map((canvas) => canvas.getAttribute('data-page-num'))).toEqual(['1', '2', '3', '4']);
    session.pages = 6;
    session.changed = [5, 6];
    renderer.render();
    expect(canvases().map((canvas) => canvas.getAttribute('data-page-num'))).toEqual(['1', '2', '3', '4', '5', '6']);
  });

  it('rebuilds every card after a zoom change and sizes canvases by zoom and pixel ratio', () => {
    const { renderer } = setUp();
    renderer.render();
    const before = canvases();
    vi.stubGlobal('devicePixelRatio', 2);
    renderer.zoom = 1.5;
    renderer.render();
    vi.unstubAllGlobals();
    const after = canvases();
    expect(after.some((canvas) => before.includes(canvas))).toBe(false);
    expect(after[0]?.style.width).toBe('1224px');
    expect(after[0]?.width).toBe(2448);
  });

  it('sizes and paints every card by its own page: a landscape page between portrait ones', () => {
    const { session, renderer } = setUp();
    session.pages = 3;
    const portrait = session.compute_canvas_layout_json.bind(session);
    session.compute_canvas_layout_json = (...args) => {
      const list = JSON.parse(portrait(...args));
      Object.assign(list.pages[1], { width: 1056, height: 816 });
      return JSON.stringify(list);
    };
    renderer.render();
    const sizes = canvases().map((canvas) => [canvas.style.width, canvas.style.height, canvas.width, canvas.height]);
    expect(sizes).toEqual([
      ['816px', '1056px', 816, 1056],
      ['1056px', '816px', 1056, 816],
      ['816px', '1056px', 816, 1056],
    ]);
    const ctx = canvases()[1]!.getContext('2d') as unknown as RecordingContext;
    expect(ctx.ops('fillRect')[0]?.args).toEqual([0, 0, 1056, 816]);
  });

  it('keeps the previous pages and reports the engine text when the layout fails', () => {
    const message = vi.fn();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { session, renderer } = setUp({ message });
    renderer.render();
    const before = canvases();
    session.fail = 'No se pudo leer el documento';
    renderer.render();
    expect(canvases()).toEqual(before);
    expect(message).toHaveBeenCalledWith('No se pudo leer el documento', true);
    expect(error.mock.calls[0]?.[0]).toBe('docx-editor: render failed');
  });

  it('sends the watermark and asks for a full layout when the card map belongs to another session', () => {
    const { session, renderer } = setUp();
    renderer.watermark = { text: 'BORRADOR', opacity: 0.2 };
    renderer.render();
    const other = new FakeSession();
    renderer.setSession(other);
    renderer.render();
    expect(session.calls[0]).toEqual({ incremental: false, watermark: 'BORRADOR' });
    expect(other.calls[0]?.incremental).toBe(false);
  });
});

describe('pictures on a page', () => {
  it('paints the page again once a picture decodes, without another render', async () => {
    let image: { onload: (() => void) | null; naturalWidth: number } | null = null;
    vi.stubGlobal(
      'Image',
      class {
        onload: (() => void) | null = null;
        onerror: (() => void) | null = null;
        naturalWidth = 0;
        src = '';
        constructor() {
          image = this;
        }
      },
    );
    const { session, renderer } = setUp();
    session.pages = 1;
    const withPicture = session.compute_canvas_layout_json.bind(session);
    session.compute_canvas_layout_json = (...args) => {
      const list = JSON.parse(withPicture(...args));
      list.pages[0].items.push({ type: 'image', data_url: 'data:image/png;base64,QUJD', x: 5, y: 6, width: 7, height: 8 });
      return JSON.stringify(list);
    };
    renderer.render();
    const canvas = canvases()[0]!;
    const ctx = canvas.getContext('2d') as unknown as RecordingContext;
    expect(ctx.ops('drawImage')).toHaveLength(0);
    image!.naturalWidth = 2;
    image!.onload?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(ctx.ops('drawImage').map((call) => call.args.slice(1))).toEqual([[5, 6, 7, 8]]);
    expect(session.calls).toHaveLength(1);
    vi.unstubAllGlobals();
  });
});

describe('canvas geometry', () => {
  it.each([
    [816, 1056, 1.5, 2, 1224, 2448],
    [816, 1056, 1, 1, 816, 816],
    // 9 device pixels per page pixel would pass the area limit: the scale gives way.
    [816, 1056, 3, 3, 2448, 7201],
  ])('page %d×%d at zoom %d, ratio %d: %d CSS px, %d pixels wide', (w, h, zoom, ratio, css, pixels) => {
    const geometry = canvasGeometry(w, h, zoom, ratio);
    expect(geometry.cssWidth).toBe(css);
    expect(geometry.pixelWidth).toBe(pixels);
  });

  it.each([
    [30000, 200, 3, 4],
    [816, 1056, 3, 4],
    [20000, 20000, 0.25, 1],
  ])('keeps a %d×%d page at zoom %d, ratio %d within the canvas limits', (w, h, zoom, ratio) => {
    const geometry = canvasGeometry(w, h, zoom, ratio);
    expect(geometry.pixelWidth).toBeLessThanOrEqual(MAX_CANVAS_SIDE);
    expect(geometry.pixelHeight).toBeLessThanOrEqual(MAX_CANVAS_SIDE);
    expect(geometry.pixelWidth * geometry.pixelHeight).toBeLessThanOrEqual(MAX_CANVAS_AREA * 1.001);
    expect(geometry.cssWidth).toBe(w * zoom);
  });
});

describe('a long document', () => {
  it('shows its first pages at once and lays the rest out in slices once they are on screen, the labels settling at the end', () => {
    withFrames(() => {
      const { renderer } = setUp();
      const session = new PagedSession();
      session.pages = 40;
      renderer.setSession(session);
      renderer.render({ full: true });
      expect(session.limits).toEqual([3]);
      expect(canvases()).toHaveLength(3);
      expect(renderer.layoutPending).toBe(true);
      // Nothing more until the first pages are on screen (two frames); then one slice.
      vi.advanceTimersToNextTimer();
      vi.advanceTimersToNextTimer();
      vi.advanceTimersToNextTimer();
      expect(session.limits).toHaveLength(1);
      vi.advanceTimersToNextTimer();
      expect(session.limits).toHaveLength(2);
      expect(session.calls.at(-1)?.incremental).toBe(true);
      const shown = session.laid;
      expect(shown).toBeGreaterThan(3);
      // An edit while the rest waits lays out no further than the pages shown.
      session.changed = [2];
      renderer.render();
      expect(session.limits.at(-1)).toBe(shown);
      vi.advanceTimersByTime(2000);
      expect(renderer.layoutPending).toBe(false);
      expect(canvases()).toHaveLength(40);
      expect(renderer.lastDisplayList?.total_pages).toBe(40);
      const labels = [...container.querySelectorAll('.docx-editor-page-label')].map((label) => label.textContent);
      expect(labels[0]).toBe('Página 1 de 40');
      expect(labels.every((label) => label?.endsWith(' de 40'))).toBe(true);
      const calls = session.limits.length;
      vi.advanceTimersByTime(2000);
      expect(session.limits).toHaveLength(calls);
      renderer.destroy();
    });
  });

  it('lays out the whole rest at once when asked to complete, and a new document starts again with its first pages', () => {
    vi.useFakeTimers();
    try {
      const { renderer } = setUp();
      const session = new PagedSession();
      session.pages = 30;
      renderer.setSession(session);
      renderer.render({ full: true });
      expect(renderer.layoutPending).toBe(true);
      renderer.complete();
      expect(session.limits).toEqual([3, null]);
      expect(renderer.layoutPending).toBe(false);
      expect(renderer.lastDisplayList?.pages).toHaveLength(30);
      renderer.complete();
      expect(session.limits).toHaveLength(2);
      const next = new PagedSession();
      next.pages = 30;
      renderer.setSession(next);
      renderer.render({ full: true });
      expect(next.limits).toEqual([3]);
      renderer.destroy();
      vi.advanceTimersByTime(2000);
      expect(next.limits).toEqual([3]);
    } finally {
      vi.useRealTimers();
    }
  });
});

// The browser's visibility reports, sent by the test.
class FakeObserver {
  static last: FakeObserver | null = null;
  readonly observed = new Set<Element>();
  constructor(private readonly callback: (entries: IntersectionObserverEntry[]) => void) {
    FakeObserver.last = this;
  }
  observe(target: Element): void {
    this.observed.add(target);
  }
  unobserve(target: Element): void {
    this.observed.delete(target);
  }
  disconnect(): void {
    this.observed.clear();
  }
  report(numbers: number[], isIntersecting: boolean): void {
    const targets = [...this.observed].filter((target) => numbers.includes(Number(target.getAttribute('data-page-num'))));
    this.callback(targets.map((target) => ({ target, isIntersecting }) as unknown as IntersectionObserverEntry));
  }
}

describe('opening a document', () => {
  it('paints the first page at once and the other pages near the view only once it is on screen', () => {
    withFrames(() => {
      vi.stubGlobal('IntersectionObserver', FakeObserver);
      const { session, renderer } = setUp();
      session.pages = 4;
      renderer.render({ full: true });
      const painted = () => [...renderer.cardMap.values()].filter((card) => card.painted).map((card) => card.page.page_number);
      expect(painted()).toEqual([1]);
      const observer = FakeObserver.last!;
      observer.report([1, 2, 3, 4], true);
      observer.report([4], false);
      expect(painted()).toEqual([1]);
      // Two frames: the one that shows the first page, and the next one begins.
      vi.advanceTimersByTime(32);
      expect(painted()).toEqual([1]);
      vi.advanceTimersByTime(1);
      expect(painted()).toEqual([1, 2, 3]);
      observer.report([4], true);
      expect(painted()).toEqual([1, 2, 3, 4]);
      renderer.destroy();
    });
  });

  it('gives the first page the kept canvas of its pixel size, cleared, and drops the other kept canvases', () => {
    const canvasOf = (width: number, height: number) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      return canvas;
    };
    const letter = canvasOf(816, 1056);
    const a4 = canvasOf(794, 1123);
    keepSpareCanvas(letter);
    keepSpareCanvas(a4);
    const { renderer } = setUp();
    renderer.render({ full: true });
    const [first, second] = canvases();
    expect(first).toBe(letter);
    expect(first?.getAttribute('data-page-num')).toBe('1');
    expect(second).not.toBe(a4);
    expect([a4.width, a4.height]).toEqual([0, 0]);
    const ctx = letter.getContext('2d') as unknown as RecordingContext;
    // Cleared when kept, then painted as the page.
    expect(ctx.calls.map((call) => call.op).indexOf('clearRect')).toBeLessThan(ctx.calls.map((call) => call.op).indexOf('fillText'));
    expect(ctx.ops('fillText').map((call) => call.args[0])).toEqual(['p1.1']);
    // Only the first document's first page takes one.
    renderer.setSession(new FakeSession());
    renderer.render({ full: true });
    expect(canvases()).not.toContain(letter);
  });
});

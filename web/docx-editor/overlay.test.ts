import { describe, expect, it, vi } from 'vitest';
import type { DisplayPage } from './display-list';
import { buildPageCard, type PageCard } from './page-card';
import { redrawOverlays, type OverlayState } from './overlay';

const HF = 33554432;

function cards(...pages: DisplayPage[]): Map<number, PageCard> {
  return new Map(
    pages.map((page) => [page.page_number, buildPageCard(page, pages.length, { zoom: 2, pageLabels: false, pageLabel: () => '' })]),
  );
}

const plain = (number: number): DisplayPage => ({ page_number: number, width: 816, height: 1056, items: [] });

function state(overrides: Partial<OverlayState>, session = {}): OverlayState {
  return {
    session: {
      selection_rects_range: vi.fn(() => JSON.stringify([{ page: 2, x: 10, y: 20, width: 30, height: 15 }])),
      caret_box: vi.fn(() => JSON.stringify({ page: 2, x: 40, y: 20, height: 15, line_start: 0, line_end: 9 })),
      ...session,
    },
    root: document.createElement('div'),
    pages: cards(plain(1), plain(2)),
    zoom: 2,
    selection: null,
    selectedPicture: null,
    pageHint: null,
    headerFooterMode: false,
    textBox: null,
    labels: { header: 'Encabezado', footer: 'Pie de página' },
    ...overrides,
  };
}

describe('overlay redraw', () => {
  it('draws the selection on its page at zoomed positions, from start to end, with the caret marked', () => {
    const s = state({ selection: { anchor: { paragraph: 4, offset: 2 }, focus: { paragraph: 1, offset: 7 } }, pageHint: 2 });
    const report = redrawOverlays(s);
    expect(s.session.selection_rects_range).toHaveBeenCalledWith(1, 7, 4, 2, expect.any(Function), 2);
    const overlay = s.pages.get(2)!.overlay;
    const rect = overlay.querySelector<HTMLElement>('.canvas-selection')!;
    expect([rect.style.left, rect.style.top, rect.style.width, rect.style.height]).toEqual(['20px', '40px', '60px', '30px']);
    const caret = overlay.querySelector<HTMLElement>('.canvas-caret')!;
    expect(caret.classList.contains('with-selection')).toBe(true);
    expect([caret.style.left, caret.style.top, caret.style.height]).toEqual(['80px', '40px', '30px']);
    expect(s.pages.get(1)!.overlay.children).toHaveLength(0);
    expect(report.selection).toBe(s.selection);
  });

  it('moves one caret element from redraw to redraw, across pages, and removes it without a caret', () => {
    const boxes = [
      { page: 2, x: 40, y: 20, height: 15 },
      { page: 2, x: 41, y: 20, height: 15 },
      { page: 1, x: 10, y: 30, height: 12 },
    ];
    let next = 0;
    const s = state(
      { selection: { anchor: { paragraph: 1, offset: 0 }, focus: { paragraph: 1, offset: 0 } } },
      { caret_box: vi.fn(() => JSON.stringify(boxes[next++])) },
    );
    const carets = () => [...s.pages.values()].flatMap((card) => [...card.overlay.querySelectorAll<HTMLElement>('.canvas-caret')]);
    redrawOverlays(s);
    const [first] = carets();
    redrawOverlays(s);
    expect(carets()).toEqual([first]);
    expect(first!.style.left).toBe('82px');
    redrawOverlays(s);
    expect(carets()).toEqual([first]);
    expect(first!.parentElement).toBe(s.pages.get(1)!.overlay);
    expect([first!.style.left, first!.style.top, first!.style.height]).toEqual(['20px', '60px', '24px']);
    redrawOverlays({ ...s, selection: null });
    expect(carets()).toEqual([]);
  });

  it('empties the overlays and reports nothing without a caret, and drops a picture selection it cannot find', () => {
    const s = state({ selectedPicture: { paragraph: 3, image: 0 } });
    s.pages.get(1)!.overlay.append(document.createElement('div'));
    expect(redrawOverlays(s)).toEqual({ selection: null, picture: null });
    expect(s.pages.get(1)!.overlay.children).toHaveLength(0);
  });

  it('marks the header and footer boundaries in header/footer mode', () => {
    const page: DisplayPage = {
      ...plain(1),
      items: [
        { type: 'text', x: 96, y: 60, height: 20, paragraph_index: HF, line: { top: 48 } },
        { type: 'text', x: 96, y: 1000, height: 20, paragraph_index: HF + 1, line: { top: 990 } },
        { type: 'text', x: 96, y: 200, height: 20, paragraph_index: 0, line: { top: 180 } },
      ],
    };
    const s = state({ pages: cards(page), headerFooterMode: true, selection: { anchor: { paragraph: HF, offset: 0 }, focus: { paragraph: HF, offset: 0 } } });
    redrawOverlays(s);
    const [header, footer] = [...s.pages.get(1)!.overlay.querySelectorAll<HTMLElement>('.canvas-part-boundary')];
    expect(header?.className).toBe('canvas-part-boundary header');
    expect(header?.style.top).toBe(`${(48 + 20 + 4) * 2}px`);
    expect(header?.textContent).toBe('Encabezado');
    expect(footer?.style.top).toBe(`${(990 - 4) * 2}px`);
    expect(footer?.textContent).toBe('Pie de página');
  });

  it('scrolls only for a caret outside the visible box of the editor', () => {
    const scrolled = vi.fn();
    const box = (left: number, top: number) => () => ({ left, top, right: 0, bottom: 0, width: 0, height: 0, x: left, y: top, toJSON() {} }) as DOMRect;
    const shown = (overlayTop: number) => {
      const s = state({ selection: { anchor: { paragraph: 1, offset: 0 }, focus: { paragraph: 1, offset: 0 } } });
      s.root.getBoundingClientRect = box(0, 0);
      Object.defineProperties(s.root, { clientWidth: { value: 800 }, clientHeight: { value: 600 } });
      s.pages.get(2)!.overlay.getBoundingClientRect = box(0, overlayTop);
      HTMLElement.prototype.scrollIntoView = scrolled;
      redrawOverlays(s, true);
    };
    // The caret's box is 40..70 px below the overlay's top at zoom 2.
    shown(100);
    expect(scrolled).not.toHaveBeenCalled();
    shown(560);
    expect(scrolled).toHaveBeenCalledTimes(1);
    delete (HTMLElement.prototype as Partial<HTMLElement>).scrollIntoView;
  });
});

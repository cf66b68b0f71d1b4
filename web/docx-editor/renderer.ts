// The render step: asks the engine for the page display list, paints only the pages that
// changed, each in its own card, and paints only the pages near the viewport.
import { afterPaint } from './after-paint';
import type { DisplayPage, MergedDisplayList, PageDisplayList } from './display-list';
import { isStub } from './display-list';
import { FontWatch, type FontWatchEnvironment } from './font-watch';
import { buildPageCard, paintCard, relabelCard, releaseCard, updateCard, type PageCard } from './page-card';
import { measureTextWidth } from './text-measure';

/** The session calls a render makes (a `DocxSession` provides them). */
export interface RenderSession {
  compute_canvas_layout_json(
    watermark: string | null | undefined,
    opacity: number,
    measure?: typeof measureTextWidth | null,
    incremental?: boolean | null,
  ): string;
  reset_measurements(): void;
  /** Lays out until `pageLimit` pages are done; `layout_pending` says whether the rest waits. */
  compute_canvas_layout_pages_json?(
    watermark: string | null | undefined,
    opacity: number,
    measure?: typeof measureTextWidth | null,
    incremental?: boolean | null,
    pageLimit?: number | null,
  ): string;
  layout_pending?(): boolean;
}

/** Pages laid out before a document's first paint; the rest follows in slices. */
const FIRST_PAGES = 3;
/** Time one background layout slice aims at, so that keys and scrolling stay answered. */
const SLICE_MS = 30;

/** Where the input controller and the editor's model hook into the render. */
export interface RenderHooks {
  /** Brings the editor's view of the model up to date before the layout. */
  refreshModel?(): void;
  beginRender?(): void;
  attachPage?(pageNumber: number, card: PageCard): void;
  endRender?(): void;
  /** The end of a long document was laid out after its first pages: page counts are final. */
  laidOut?(): void;
  message?(text: string, error: boolean): void;
}

export interface RendererOptions {
  container: HTMLElement;
  scrollRoot?: HTMLElement | null;
  pageLabel(pageNumber: number, pageCount: number): string;
  pageLabels?: boolean;
  gridlines?: boolean;
  zoom?: number;
  hooks?: RenderHooks;
  fontEnvironment?: Partial<FontWatchEnvironment>;
  /** How far beyond the viewport pages stay painted. */
  paintMargin?: string;
}

export class PageRenderer {
  readonly container: HTMLElement;
  zoom: number;
  pageLabels: boolean;
  gridlines: boolean;
  watermark: { text: string; opacity: number } | null = null;
  lastDisplayList: MergedDisplayList | null = null;
  readonly fonts: FontWatch;

  private session: RenderSession | null = null;
  private readonly cards = new Map<number, PageCard>();
  private cardsSession: RenderSession | null = null;
  private cardsZoom = 0;
  private cardsTotal = 0;
  private readonly observer: IntersectionObserver | null;
  private frame: number | null = null;
  // The rest of a document laid out after its first pages: the next slice's timer and size.
  private slice: ReturnType<typeof setTimeout> | null = null;
  private slicePages = 8;
  private sliceToken = 0;
  private pending = false;
  // A new document's other pages near the view, painted once its first page is on screen:
  // painting them sooner delays the frame that shows it.
  private held: Set<number> | null = null;
  private heldToken = 0;

  constructor(private readonly options: RendererOptions) {
    this.container = options.container;
    this.zoom = options.zoom ?? 1;
    this.pageLabels = options.pageLabels ?? true;
    this.gridlines = options.gridlines ?? true;
    this.fonts = new FontWatch(
      {
        hasDocument: () => this.session !== null,
        resetMeasurements: () => this.session?.reset_measurements(),
        renderFull: () => this.render({ full: true }),
      },
      options.fontEnvironment,
    );
    this.observer =
      typeof IntersectionObserver === 'function'
        ? new IntersectionObserver((entries) => this.onVisibility(entries), {
            root: options.scrollRoot ?? null,
            rootMargin: options.paintMargin ?? '150% 0px',
          })
        : null;
  }

  get cardMap(): ReadonlyMap<number, PageCard> {
    return this.cards;
  }

  setSession(session: RenderSession | null): void {
    this.session = session;
    if (!session) this.clear();
  }

  /** Empties the page column and forgets every card. */
  clear(): void {
    this.cancelFrame();
    this.cancelSlice();
    this.releaseHeld(false);
    this.pending = false;
    for (const card of this.cards.values()) this.forget(card);
    this.cards.clear();
    this.container.replaceChildren();
    this.cardsSession = null;
    this.lastDisplayList = null;
  }

  /** Renders at the next animation frame: the edits made until then share one layout and paint. */
  renderSoon(): void {
    if (this.frame !== null || !this.session) return;
    if (typeof requestAnimationFrame !== 'function') {
      this.render();
      return;
    }
    this.frame = requestAnimationFrame(() => {
      this.frame = null;
      this.render();
    });
  }

  /** Whether a render waits for its animation frame. */
  get renderPending(): boolean {
    return this.frame !== null;
  }

  /** Renders now what waits for the next frame, for whatever needs the current layout. */
  settle(): void {
    if (this.frame !== null) this.render();
  }

  /** Whether the end of the document is still being laid out after its first pages. */
  get layoutPending(): boolean {
    return this.pending;
  }

  /** Lays out what is still pending, for whatever needs every page (export, the page count). */
  complete(): void {
    if (this.frame !== null || this.pending) this.render({ whole: true });
  }

  private cancelFrame(): void {
    if (this.frame === null) return;
    cancelAnimationFrame(this.frame);
    this.frame = null;
  }

  private cancelSlice(): void {
    if (this.slice === null) return;
    clearTimeout(this.slice);
    this.slice = null;
    this.sliceToken += 1;
  }

  // The first slice waits until the first pages are on screen (the frame after the one that
  // shows them has begun); the others follow as tasks of their own, between which the
  // browser paints when a frame is due.
  private scheduleSlice(afterFrame: boolean): void {
    if (this.slice !== null || !this.pending) return;
    const token = ++this.sliceToken;
    const run = () => {
      if (token !== this.sliceToken) return;
      this.slice = null;
      if (this.frame === null && this.pending) this.render({ more: true });
    };
    this.slice = setTimeout(() => {
      if (!afterFrame || typeof requestAnimationFrame !== 'function') return run();
      afterPaint(run);
    }, 0);
  }

  /**
   * Lays out and paints. `full` repaints every page; a document's first render lays out its
   * first pages only and the rest follows in slices (`more`) unless `whole` asks for all.
   */
  render(options: { full?: boolean; more?: boolean; whole?: boolean } = {}): void {
    this.cancelFrame();
    this.cancelSlice();
    const session = this.session;
    if (!session) return;
    const hooks = this.options.hooks ?? {};
    try {
      hooks.refreshModel?.();
      const full = options.full === true || session !== this.cardsSession || this.zoom !== this.cardsZoom;
      this.fonts.recordFingerprint();
      const watermark = this.watermark?.text ?? null;
      const opacity = this.watermark?.opacity ?? 0.2;
      const pagesAtHand = typeof session.compute_canvas_layout_pages_json === 'function';
      // A new document, or one still being laid out, stops after the pages it has (or its first ones).
      const opening = session !== this.cardsSession;
      const laidOut = this.lastDisplayList?.pages.length ?? 0;
      let limit: number | null = null;
      if (pagesAtHand && options.whole !== true && (opening || this.pending)) {
        limit = opening ? FIRST_PAGES : Math.max(laidOut, FIRST_PAGES) + (options.more ? this.slicePages : 0);
      }
      const started = performance.now();
      const json = pagesAtHand
        ? session.compute_canvas_layout_pages_json!(watermark, opacity, measureTextWidth, !full, limit)
        : session.compute_canvas_layout_json(watermark, opacity, measureTextWidth, !full);
      const waited = this.pending;
      this.pending = pagesAtHand && session.layout_pending?.() === true;
      const list = JSON.parse(json) as PageDisplayList;
      if (options.more && laidOut > 0) {
        // Sized so that a slice takes about SLICE_MS at the pace of this one.
        const perPage = (performance.now() - started) / Math.max(1, list.pages.length - laidOut);
        this.slicePages = Math.min(64, Math.max(2, Math.round(SLICE_MS / Math.max(perPage, 0.1))));
      }
      const { merged, changed } = this.merge(list);
      this.lastDisplayList = merged;
      hooks.beginRender?.();
      if (full) {
        for (const card of this.cards.values()) this.forget(card);
        this.cards.clear();
        this.container.replaceChildren();
        this.cardsSession = session;
        this.cardsZoom = this.zoom;
      }
      const cardOptions = this.cardOptions();
      const relabel = merged.total_pages !== this.cardsTotal;
      this.cardsTotal = merged.total_pages;
      let previous: PageCard | null = null;
      for (const page of merged.pages) {
        let card = this.cards.get(page.page_number);
        if (!card) {
          card = buildPageCard(page, merged.total_pages, cardOptions);
          if (previous) previous.element.after(card.element);
          else this.container.prepend(card.element);
          this.cards.set(page.page_number, card);
          this.schedulePaint(card);
        } else {
          // A changed page is painted over in its own card, which never leaves the page.
          if (changed.has(page.page_number)) updateCard(card, page, cardOptions);
          if (relabel) relabelCard(card, merged.total_pages, cardOptions);
        }
        previous = card;
        hooks.attachPage?.(page.page_number, card);
      }
      for (const [number, card] of [...this.cards]) {
        if (number > merged.total_pages) {
          card.element.remove();
          this.forget(card);
          this.cards.delete(number);
        }
      }
      // Unchanged pages were looked at when they were laid out.
      // A new document's first page is painted now, not after the observer's next report;
      // the pages near it follow from that report, which comes before the slices do.
      if (opening) {
        const first = this.cards.get(1);
        if (first && !first.painted) void paintCard(first, cardOptions);
        this.holdPaints();
      }
      this.fonts.loadDisplayListFonts({ ...merged, pages: merged.pages.filter((page) => changed.has(page.page_number)) });
      hooks.endRender?.();
      this.scheduleSlice(opening);
      if (waited && !this.pending) hooks.laidOut?.();
    } catch (error) {
      this.pending = false;
      console.error('docx-editor: render failed', error);
      hooks.message?.(error instanceof Error ? error.message : String(error), true);
    }
  }

  destroy(): void {
    this.fonts.destroy();
    this.observer?.disconnect();
    this.clear();
    this.session = null;
  }

  private cardOptions() {
    return {
      zoom: this.zoom,
      pageLabels: this.pageLabels,
      pageLabel: this.options.pageLabel,
      gridlines: this.gridlines,
      devicePixelRatio: typeof window !== 'undefined' ? window.devicePixelRatio || 1 : 1,
    };
  }

  // Stub pages take the previous list's page at the same position.
  private merge(list: PageDisplayList): { merged: MergedDisplayList; changed: Set<number> } {
    if (!list || !Array.isArray(list.pages)) throw new Error('docx-editor: the engine returned no pages');
    const changed = new Set<number>();
    const previous = this.lastDisplayList?.pages ?? [];
    const pages: DisplayPage[] = list.pages.map((page, index) => {
      if (isStub(page)) {
        const kept = previous[index];
        if (kept) return kept;
        throw new Error(`docx-editor: page ${page.page_number} came unchanged without a previous layout`);
      }
      changed.add(page.page_number);
      return page;
    });
    return { merged: { ...list, pages }, changed };
  }

  private schedulePaint(card: PageCard): void {
    if (!this.observer) {
      void paintCard(card, this.cardOptions());
      return;
    }
    this.observer.observe(card.canvas);
  }

  private onVisibility(entries: IntersectionObserverEntry[]): void {
    for (const entry of entries) {
      const card = this.cardForCanvas(entry.target);
      if (!card) continue;
      const number = card.page.page_number;
      if (entry.isIntersecting) {
        if (this.held && number !== 1) this.held.add(number);
        else if (!card.painted) void paintCard(card, this.cardOptions());
      } else {
        this.held?.delete(number);
        if (card.painted) releaseCard(card);
      }
    }
  }

  // Until the frame after the one showing the first page has begun.
  private holdPaints(): void {
    if (!this.observer || typeof requestAnimationFrame !== 'function') return;
    this.held = new Set();
    const token = ++this.heldToken;
    afterPaint(() => {
      if (token === this.heldToken) this.releaseHeld(true);
    });
  }

  private releaseHeld(paint: boolean): void {
    const held = this.held;
    this.held = null;
    this.heldToken += 1;
    if (!held || !paint) return;
    for (const number of held) {
      const card = this.cards.get(number);
      if (card && !card.painted) void paintCard(card, this.cardOptions());
    }
  }

  private cardForCanvas(canvas: Element): PageCard | undefined {
    const number = Number(canvas.getAttribute('data-page-num'));
    const card = this.cards.get(number);
    return card && card.canvas === canvas ? card : undefined;
  }

  private forget(card: PageCard): void {
    this.observer?.unobserve(card.canvas);
    releaseCard(card);
  }
}

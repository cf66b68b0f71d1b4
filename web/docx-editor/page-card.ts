// Page cards: the element of one page with its label, canvas and overlay, and the
// canvas's pixel size, kept within what the browser can allocate.
import type { DisplayPage } from './display-list';
import { pageDamage } from './damage';
import { forgetTextWidths, paintPage, paintPageRegion, type PaintOptions } from './paint';

// Browsers refuse (or silently blank) canvases beyond these; 8192² keeps one page's
// backing store at 256 MiB at most.
export const MAX_CANVAS_SIDE = 16384;
export const MAX_CANVAS_AREA = 8192 * 8192;

export interface CardOptions {
  zoom: number;
  pageLabels: boolean;
  pageLabel(pageNumber: number, pageCount: number): string;
  devicePixelRatio?: number;
}

export interface PageCard {
  element: HTMLElement;
  canvas: HTMLCanvasElement;
  overlay: HTMLElement;
  page: DisplayPage;
  /** Device pixels per page pixel once painted. */
  scale: number;
  painted: boolean;
}

function positive(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
}

/** CSS size, pixel size and the device pixels per page pixel of a page's canvas. */
export function canvasGeometry(
  pageWidth: number,
  pageHeight: number,
  zoom: number,
  devicePixelRatio = 1,
): { cssWidth: number; cssHeight: number; pixelWidth: number; pixelHeight: number; scale: number } {
  const width = positive(pageWidth, 816);
  const height = positive(pageHeight, 1056);
  const cssWidth = width * zoom;
  const cssHeight = height * zoom;
  let scale = zoom * positive(devicePixelRatio, 1);
  scale = Math.min(
    scale,
    MAX_CANVAS_SIDE / width,
    MAX_CANVAS_SIDE / height,
    Math.sqrt(MAX_CANVAS_AREA / (width * height)),
  );
  const pixelWidth = Math.max(1, Math.min(MAX_CANVAS_SIDE, Math.round(width * scale)));
  const pixelHeight = Math.max(1, Math.min(MAX_CANVAS_SIDE, Math.round(height * scale)));
  return { cssWidth, cssHeight, pixelWidth, pixelHeight, scale };
}

// Page-sized canvases drawn on ahead of the first document. A new canvas of a page's size
// takes many milliseconds to get its drawing buffer on its first drawing; the first page
// built takes the one of its size, whose buffer exists already, and the others are dropped.
let spareCanvases: HTMLCanvasElement[] = [];

/** Keeps `canvas` (cleared, with its pixel size) for the first card painted at that size. */
export function keepSpareCanvas(canvas: HTMLCanvasElement): void {
  const ctx = canvas.getContext('2d');
  if (ctx) {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    forgetTextWidths(ctx);
  }
  spareCanvases.push(canvas);
}

function takeSpareCanvas(pixelWidth: number, pixelHeight: number): HTMLCanvasElement | null {
  if (spareCanvases.length === 0) return null;
  const spares = spareCanvases;
  spareCanvases = [];
  const taken = spares.find((canvas) => canvas.width === pixelWidth && canvas.height === pixelHeight) ?? null;
  for (const canvas of spares) {
    if (canvas === taken) continue;
    canvas.width = 0;
    canvas.height = 0;
  }
  return taken;
}

/** Builds the card of a page; its canvas gets pixels when the card is painted. */
export function buildPageCard(page: DisplayPage, pageCount: number, options: CardOptions): PageCard {
  const element = document.createElement('div');
  element.className = 'docx-editor-page';
  element.setAttribute('data-page-number', String(page.page_number));
  if (options.pageLabels) {
    const label = document.createElement('div');
    label.className = 'docx-editor-page-label';
    label.textContent = options.pageLabel(page.page_number, pageCount);
    element.append(label);
  }
  const sheet = document.createElement('div');
  sheet.className = 'docx-editor-sheet';
  const geometry = canvasGeometry(page.width, page.height, options.zoom, options.devicePixelRatio);
  let canvas = takeSpareCanvas(geometry.pixelWidth, geometry.pixelHeight);
  if (!canvas) {
    canvas = document.createElement('canvas');
    canvas.width = 0;
    canvas.height = 0;
  }
  canvas.className = 'docx-editor-canvas';
  canvas.setAttribute('data-page-num', String(page.page_number));
  const overlay = document.createElement('div');
  overlay.className = 'canvas-overlay';
  sheet.append(canvas, overlay);
  element.append(sheet);
  const card: PageCard = { element, canvas, overlay, page, scale: 1, painted: false };
  sizeCard(card, options);
  return card;
}

function sizeCard(card: PageCard, options: CardOptions): void {
  const geometry = canvasGeometry(card.page.width, card.page.height, options.zoom, options.devicePixelRatio);
  for (const box of [card.canvas.style, card.overlay.style]) {
    box.width = `${geometry.cssWidth}px`;
    box.height = `${geometry.cssHeight}px`;
  }
  card.scale = geometry.scale;
}

function pageLabelOf(card: PageCard): HTMLElement | null {
  const first = card.element.firstElementChild;
  return first instanceof HTMLElement && first.classList.contains('docx-editor-page-label') ? first : null;
}

/** Shows the page count in the card's label. */
export function relabelCard(card: PageCard, pageCount: number, options: CardOptions): void {
  const label = pageLabelOf(card);
  if (!label) return;
  const text = options.pageLabel(card.page.page_number, pageCount);
  if (label.textContent !== text) label.textContent = text;
}

/**
 * Puts a new version of the card's page into the same card: the elements stay (and what
 * the page draws around them is not drawn again), a painted canvas is painted over where
 * the page changed, or whole when that is not known.
 */
export function updateCard(card: PageCard, page: DisplayPage, options: CardOptions & PaintOptions): void {
  const before = card.page;
  card.page = page;
  sizeCard(card, options);
  if (!card.painted) return;
  const geometry = canvasGeometry(page.width, page.height, options.zoom, options.devicePixelRatio);
  const damage = pageDamage(before, page);
  const ctx = damage && card.canvas.width === geometry.pixelWidth && card.canvas.height === geometry.pixelHeight
    ? card.canvas.getContext('2d')
    : null;
  if (!damage || !ctx || geometry.scale !== card.scale) {
    void paintCard(card, options);
    return;
  }
  const pending = paintPageRegion(ctx, page, geometry.scale, damage, options);
  // A picture still decoding is drawn by painting the whole page once it is ready.
  if (pending.length > 0) {
    void Promise.all(pending).then(() => {
      if (card.canvas.isConnected && card.painted && card.page === page) void paintCard(card, options);
    });
  }
}

/**
 * Gives the card's canvas its pixels and paints it. When pictures were still decoding,
 * the page is painted once more after they finish, if the canvas is still shown.
 */
export function paintCard(card: PageCard, options: CardOptions & PaintOptions): Promise<void> {
  const geometry = canvasGeometry(card.page.width, card.page.height, options.zoom, options.devicePixelRatio);
  // Assigning a size, even the same one, drops the canvas's pixels and their buffer.
  if (card.canvas.width !== geometry.pixelWidth) card.canvas.width = geometry.pixelWidth;
  if (card.canvas.height !== geometry.pixelHeight) card.canvas.height = geometry.pixelHeight;
  card.scale = geometry.scale;
  card.painted = true;
  const ctx = card.canvas.getContext('2d');
  if (!ctx) return Promise.resolve();
  const pending = paintPage(ctx, card.page, geometry.scale, options);
  if (pending.length === 0) return Promise.resolve();
  return Promise.all(pending).then(() => {
    if (card.canvas.isConnected && card.painted) paintPage(ctx, card.page, geometry.scale, options);
  });
}

/** Drops the canvas's pixels (a page far from view); the CSS size keeps the layout. */
export function releaseCard(card: PageCard): void {
  if (card.painted) {
    const ctx = card.canvas.getContext('2d');
    if (ctx) forgetTextWidths(ctx);
  }
  card.canvas.width = 0;
  card.canvas.height = 0;
  card.painted = false;
}

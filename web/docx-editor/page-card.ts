// Page cards: the element of one page with its label, canvas and overlay, and the
// canvas's pixel size, kept within what the browser can allocate.
import type { DisplayPage } from './display-list';
import { paintPage, type PaintOptions } from './paint';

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
  const canvas = document.createElement('canvas');
  canvas.className = 'docx-editor-canvas';
  canvas.setAttribute('data-page-num', String(page.page_number));
  const geometry = canvasGeometry(page.width, page.height, options.zoom, options.devicePixelRatio);
  canvas.style.width = `${geometry.cssWidth}px`;
  canvas.style.height = `${geometry.cssHeight}px`;
  canvas.width = 0;
  canvas.height = 0;
  const overlay = document.createElement('div');
  overlay.className = 'canvas-overlay';
  overlay.style.width = `${geometry.cssWidth}px`;
  overlay.style.height = `${geometry.cssHeight}px`;
  sheet.append(canvas, overlay);
  element.append(sheet);
  return { element, canvas, overlay, page, scale: geometry.scale, painted: false };
}

/**
 * Gives the card's canvas its pixels and paints it. When pictures were still decoding,
 * the page is painted once more after they finish, if the canvas is still shown.
 */
export function paintCard(card: PageCard, options: CardOptions & PaintOptions): Promise<void> {
  const geometry = canvasGeometry(card.page.width, card.page.height, options.zoom, options.devicePixelRatio);
  card.canvas.width = geometry.pixelWidth;
  card.canvas.height = geometry.pixelHeight;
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
  card.canvas.width = 0;
  card.canvas.height = 0;
  card.painted = false;
}

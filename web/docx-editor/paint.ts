// Paints the engine's display items on a canvas 2D context, in list order.
import {
  num,
  type BorderInfo,
  type DisplayItem,
  type DisplayPage,
  type ImageItem,
  type ShapeItem,
  type TableCellItem,
  type TextItem,
  type WatermarkItem,
} from './display-list';
import { intersects, itemBounds, type Box } from './damage';
import { cssColor } from './sanitize';
import { applyTextSettings, canvasFont, DEFAULT_FONT_SIZE, setKerning } from './text-measure';

export type PaintContext = CanvasRenderingContext2D;

export interface PaintOptions {
  gridlines: boolean;
}

interface CachedPicture {
  image: HTMLImageElement;
  ready: boolean;
  /** Decoded or failed: nothing more to wait for. */
  settled: boolean;
  decoded: Promise<void>;
}

// Decoded pictures by data URL, shared by every page and render of the page's lifetime.
const imageCache = new Map<string, CachedPicture>();

const PICTURE_URL = /^data:image\/[a-z0-9.+-]+[;,]/i;

// Text widths by font for each canvas: a page painted again after a typed key measures only
// the words that changed. New fonts come with new canvases (a full render), and a canvas
// that gives up its pixels forgets its widths.
const textWidths = new WeakMap<PaintContext, Map<string, number>>();
const TEXT_WIDTHS_PER_CANVAS = 8192;

function textWidth(ctx: PaintContext, font: string, text: string): number {
  let widths = textWidths.get(ctx);
  if (!widths || widths.size >= TEXT_WIDTHS_PER_CANVAS) {
    widths = new Map();
    textWidths.set(ctx, widths);
  }
  const key = `${font}\n${text}`;
  let width = widths.get(key);
  if (width === undefined) {
    width = ctx.measureText(text).width;
    widths.set(key, width);
  }
  return width;
}

export function forgetTextWidths(ctx: PaintContext): void {
  textWidths.delete(ctx);
}

// Sets a colour after the default, so an unusable value leaves the default in place.
function setFill(ctx: PaintContext, color: unknown, fallback: string): string {
  const css = cssColor(color, fallback);
  ctx.fillStyle = fallback;
  ctx.fillStyle = css;
  return css;
}

function setStroke(ctx: PaintContext, color: unknown, fallback: string): string {
  const css = cssColor(color, fallback);
  ctx.strokeStyle = fallback;
  ctx.strokeStyle = css;
  return css;
}

function picture(url: string): CachedPicture {
  let cached = imageCache.get(url);
  if (!cached) {
    const image = new Image();
    const entry: CachedPicture = {
      image,
      ready: false,
      settled: false,
      decoded: new Promise<void>((resolve) => {
        image.onload = () => {
          entry.ready = true;
          entry.settled = true;
          resolve();
        };
        // A picture that cannot be decoded counts as finished and is never drawn.
        image.onerror = () => {
          entry.settled = true;
          resolve();
        };
      }),
    };
    image.src = url;
    imageCache.set(url, entry);
    cached = entry;
  }
  return cached;
}

export function paintWatermark(ctx: PaintContext, item: WatermarkItem): void {
  ctx.save();
  ctx.translate(num(item.x), num(item.y));
  ctx.rotate((num(item.rotation_deg) * Math.PI) / 180);
  ctx.globalAlpha = Math.min(Math.max(num(item.opacity, 0.2), 0), 1);
  ctx.font = `700 ${num(item.font_size, 48)}px "Arimo", "Arial", sans-serif`;
  setFill(ctx, item.color, '#64748B');
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(String(item.text ?? ''), 0, 0);
  ctx.restore();
}

function paintImage(ctx: PaintContext, item: ImageItem, pending: Promise<void>[]): void {
  const url = item.data_url;
  if (typeof url !== 'string' || !PICTURE_URL.test(url)) return;
  const cached = picture(url);
  if (!cached.ready || !cached.image.naturalWidth) {
    if (!cached.settled) pending.push(cached.decoded);
    return;
  }
  const opacity = num(item.opacity, 1);
  ctx.save();
  if (opacity < 1) ctx.globalAlpha = Math.max(opacity, 0);
  ctx.drawImage(cached.image, num(item.x), num(item.y), num(item.width), num(item.height));
  ctx.restore();
}

export function paintShape(ctx: PaintContext, item: ShapeItem): void {
  if (!item.fill && !item.stroke) return;
  const x = num(item.x);
  const y = num(item.y);
  const w = num(item.width);
  const h = num(item.height);
  ctx.beginPath();
  switch (item.geometry) {
    case 'ellipse':
      ctx.ellipse(x + w / 2, y + h / 2, Math.abs(w / 2), Math.abs(h / 2), 0, 0, Math.PI * 2);
      break;
    case 'roundRect': {
      const r = Math.min(w, h) * 0.1667;
      ctx.moveTo(x + r, y);
      ctx.arcTo(x + w, y, x + w, y + h, r);
      ctx.arcTo(x + w, y + h, x, y + h, r);
      ctx.arcTo(x, y + h, x, y, r);
      ctx.arcTo(x, y, x + w, y, r);
      ctx.closePath();
      break;
    }
    case 'line':
      ctx.moveTo(x, y);
      ctx.lineTo(x + w, y + h);
      break;
    default:
      ctx.rect(x, y, w, h);
  }
  if (item.fill && item.geometry !== 'line') {
    setFill(ctx, item.fill, '#FFFFFF');
    ctx.fill();
  }
  const strokeWidth = num(item.stroke_width);
  if (item.stroke && strokeWidth > 0) {
    setStroke(ctx, item.stroke, '#000000');
    ctx.lineWidth = strokeWidth;
    ctx.stroke();
  }
}

function line(ctx: PaintContext, x1: number, y1: number, x2: number, y2: number): void {
  ctx.beginPath();
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2, y2);
  ctx.stroke();
}

/** Strokes one cell edge: its border, a gridline when it has none, or nothing. */
export function strokeBorder(
  ctx: PaintContext,
  border: BorderInfo | null | undefined,
  gridlines: boolean,
  x1: number,
  y1: number,
  x2: number,
  y2: number,
): void {
  if (!border && !gridlines) return;
  ctx.save();
  if (!border) {
    ctx.strokeStyle = 'rgba(100, 116, 139, 0.45)';
    ctx.lineWidth = 0.5;
    ctx.setLineDash([2, 2]);
    line(ctx, x1, y1, x2, y2);
    ctx.restore();
    return;
  }
  const w = num(border.sz_px, 0.75) > 0 ? num(border.sz_px, 0.75) : 0.75;
  setStroke(ctx, border.color, '#000000');
  ctx.lineWidth = w;
  switch (border.val) {
    case 'dashed':
    case 'dashSmallGap':
      ctx.setLineDash([4 * w, 2 * w]);
      line(ctx, x1, y1, x2, y2);
      break;
    case 'dotted':
      ctx.setLineDash([w, 1.5 * w]);
      line(ctx, x1, y1, x2, y2);
      break;
    case 'double': {
      ctx.lineWidth = Math.max(0.5, w / 2);
      const horizontal = y1 === y2;
      const dx = horizontal ? 0 : w;
      const dy = horizontal ? w : 0;
      line(ctx, x1 - dx, y1 - dy, x2 - dx, y2 - dy);
      line(ctx, x1 + dx, y1 + dy, x2 + dx, y2 + dy);
      break;
    }
    default:
      ctx.setLineDash([]);
      line(ctx, x1, y1, x2, y2);
  }
  ctx.restore();
}

function paintTableCell(ctx: PaintContext, item: TableCellItem, gridlines: boolean): void {
  const x = num(item.x);
  const y = num(item.y);
  const w = num(item.width);
  const h = num(item.height);
  if (item.bg_color) {
    setFill(ctx, item.bg_color, '#FFFFFF');
    ctx.fillRect(x, y, w, h);
  }
  const borders = item.borders ?? {};
  strokeBorder(ctx, borders.top, gridlines, x, y, x + w, y);
  strokeBorder(ctx, borders.bottom, gridlines, x, y + h, x + w, y + h);
  strokeBorder(ctx, borders.left, gridlines, x, y, x, y + h);
  strokeBorder(ctx, borders.right, gridlines, x + w, y, x + w, y + h);
}

export function paintText(ctx: PaintContext, item: TextItem): void {
  const y = num(item.y);
  ctx.textBaseline = 'alphabetic';
  const runs = Array.isArray(item.runs) ? item.runs : [];
  if (runs.length === 0) {
    const text = typeof item.text === 'string' ? item.text : '';
    if (text === '') return;
    ctx.font = canvasFont(item.font_weight, item.font_style, num(item.font_size, DEFAULT_FONT_SIZE), item.font_family);
    setFill(ctx, item.color, '#000000');
    ctx.textAlign = item.align === 'right' ? 'right' : item.align === 'center' ? 'center' : 'left';
    ctx.fillText(text, num(item.x), y);
    return;
  }
  const spaceExtra = num(item.line?.space_extra);
  ctx.textAlign = 'left';
  let cursor = num(item.x);
  let kerned = false;
  for (const run of runs) {
    const text = typeof run.text === 'string' ? run.text : '';
    const start = typeof run.x === 'number' && Number.isFinite(run.x) ? run.x : cursor;
    if (text === '\t') {
      cursor = start + num(run.width);
      continue;
    }
    const font = canvasFont(
      run.bold ? '700' : '400',
      run.italic ? 'italic' : 'normal',
      num(run.font_size, num(item.font_size, DEFAULT_FONT_SIZE)),
      run.font_family ?? item.font_family,
    );
    ctx.font = font;
    // Kerned as the engine measured it; widths of kerned text are kept apart.
    if ((run.kerning === true) !== kerned) {
      kerned = run.kerning === true;
      setKerning(ctx, kerned);
    }
    const widthKey = kerned ? `${font}\nkern` : font;
    const color = setFill(ctx, run.color ?? item.color, '#000000');
    let end = start;
    if (spaceExtra > 0 && text.includes(' ')) {
      const blank = textWidth(ctx, widthKey, ' ');
      text.split(' ').forEach((word, index) => {
        if (index > 0) end += blank + spaceExtra;
        if (word !== '') {
          ctx.fillText(word, end, y);
          end += textWidth(ctx, widthKey, word);
        }
      });
    } else {
      ctx.fillText(text, start, y);
      end = start + textWidth(ctx, widthKey, text);
    }
    if (run.underline) {
      ctx.save();
      setStroke(ctx, color, '#000000');
      ctx.lineWidth = 1;
      line(ctx, start, y + 2, end, y + 2);
      ctx.restore();
    }
    cursor = end;
  }
  if (kerned) setKerning(ctx, false);
}

/** Paints the items in list order; returns the picture decodes still pending. */
export function paintItems(ctx: PaintContext, items: readonly DisplayItem[], options: PaintOptions): Promise<void>[] {
  const pending: Promise<void>[] = [];
  for (const item of items) {
    if (!item || typeof item !== 'object') continue;
    switch (item.type) {
      case 'watermark':
        paintWatermark(ctx, item);
        break;
      case 'image':
        paintImage(ctx, item, pending);
        break;
      case 'shape':
        paintShape(ctx, item);
        break;
      case 'line':
        ctx.save();
        setStroke(ctx, item.color, '#CBD5E1');
        ctx.lineWidth = num(item.line_width, 1);
        line(ctx, num(item.x1), num(item.y1), num(item.x2), num(item.y2));
        ctx.restore();
        break;
      case 'table_cell':
        paintTableCell(ctx, item, options.gridlines);
        break;
      case 'text':
        paintText(ctx, item);
        break;
      default:
        break;
    }
  }
  return pending;
}

/** Paints a whole page at `scale` device pixels per page pixel. */
export function paintPage(ctx: PaintContext, page: DisplayPage, scale: number, options: PaintOptions): Promise<void>[] {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  applyTextSettings(ctx);
  ctx.scale(scale, scale);
  setFill(ctx, page.bg_color, '#FFFFFF');
  ctx.fillRect(0, 0, num(page.width), num(page.height));
  return paintItems(ctx, Array.isArray(page.items) ? page.items : [], options);
}

/**
 * Paints over the part of a page within `box` (page units), widened to whole device pixels:
 * the background there, then, in list order, the items that can reach it.
 */
export function paintPageRegion(
  ctx: PaintContext,
  page: DisplayPage,
  scale: number,
  box: Box,
  options: PaintOptions,
): Promise<void>[] {
  if (!(box.right > box.left && box.bottom > box.top)) return [];
  const left = Math.max(0, Math.floor(box.left * scale) - 1);
  const top = Math.max(0, Math.floor(box.top * scale) - 1);
  const right = Math.ceil(box.right * scale) + 1;
  const bottom = Math.ceil(box.bottom * scale) + 1;
  if (right <= left || bottom <= top) return [];
  const region: Box = { left: left / scale, top: top / scale, right: right / scale, bottom: bottom / scale };
  const items = (Array.isArray(page.items) ? page.items : []).filter((item) => {
    const bounds = itemBounds(item);
    return !bounds || intersects(bounds, region);
  });
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.beginPath();
  ctx.rect(left, top, right - left, bottom - top);
  ctx.clip();
  applyTextSettings(ctx);
  ctx.scale(scale, scale);
  setFill(ctx, page.bg_color, '#FFFFFF');
  ctx.fillRect(region.left, region.top, region.right - region.left, region.bottom - region.top);
  const pending = paintItems(ctx, items, options);
  ctx.restore();
  return pending;
}

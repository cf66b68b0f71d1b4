// PDF export: the editor's display list drawn page by page, item by item, with pdf-lib,
// so that the file shows what the canvases show. Loaded on the first export only.
import fontkit from '@pdf-lib/fontkit';
import {
  beginText,
  degrees,
  endText,
  moveText,
  PDFDocument,
  popGraphicsState,
  pushGraphicsState,
  rgb,
  setCharacterSqueeze,
  setFillingColor,
  setFontAndSize,
  showText,
  type Color,
  type PDFFont,
  type PDFName,
  type PDFOperator,
  type PDFPage,
} from 'pdf-lib';
import type {
  BorderInfo,
  DisplayItem,
  DisplayPage,
  ImageItem,
  LineItem,
  MergedDisplayList,
  ShapeItem,
  TableCellItem,
  TextItem,
  WatermarkItem,
} from '../display-list';
import { isPaintedBackground, pdfColor } from './colors';
import { PX_TO_PT, PdfFontCache, type FetchBytes, type FontChain, type ShapedFont } from './font-chain';
import { PdfImageCache } from './image-cache';

export { PX_TO_PT };
export const PDF_CREATOR = '@velbrook/docx-editor';
export const PDF_PRODUCER = 'Quillory document engine with pdf-lib';
const DEFAULT_FONT_SIZE = 14.66;
const MIN_SQUEEZE = 0.67;
const MAX_SQUEEZE = 1.5;

export interface PdfExportOptions {
  title?: string;
  watermark?: boolean;
  /** How font files are read (the page's fetch by default). */
  fetchBytes?: FetchBytes;
  /** How pictures other than PNG and JPEG become PNG (the page's canvas by default). */
  toPng?: (url: string) => Promise<Uint8Array>;
}

function toColor(value: string | null | undefined): Color | null {
  const channels = pdfColor(value);
  return channels ? rgb(...channels) : null;
}

const num = (value: unknown, fallback = 0): number => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

interface Context {
  page: PDFPage;
  height: number;
  fonts: PdfFontCache;
  images: PdfImageCache;
  text: TextWriter;
}

/**
 * Text of one page written straight as operators: one text object per run, each font
 * registered once in the page's resources (pdf-lib's drawText adds a resource entry and a
 * saved graphics state for every call, which a word-by-word run makes thousands of).
 */
class TextWriter {
  private readonly keys = new Map<PDFFont, PDFName>();
  private operators: PDFOperator[] = [];
  private font: ShapedFont | null = null;
  private size = 0;
  // Where the last word started, in thousandths of a point: each word moves from there.
  private lineX = 0;
  private lineY = 0;

  constructor(private readonly page: PDFPage) {}

  begin(color: Color, squeeze: number | null): void {
    this.operators = [pushGraphicsState(), beginText(), setFillingColor(color)];
    if (squeeze !== null) this.operators.push(setCharacterSqueeze(squeeze * 100));
    this.font = null;
    this.lineX = 0;
    this.lineY = 0;
  }

  /** The text's pieces from (x, y) in PDF points, each going on where the last ended. */
  show(chain: FontChain, text: string, x: number, y: number, sizePt: number): void {
    // Thousandths of a point, measured between rounded places so that nothing adds up:
    // full doubles made the content stream (and its compression) twice as long.
    const [atX, atY] = [Math.round(x * 1000), Math.round(y * 1000)];
    this.operators.push(moveText((atX - this.lineX) / 1000, (atY - this.lineY) / 1000));
    this.lineX = atX;
    this.lineY = atY;
    for (const piece of chain.pieces(text)) {
      if (piece.font !== this.font || sizePt !== this.size) {
        this.operators.push(setFontAndSize(this.key(piece.font.font), sizePt));
        this.font = piece.font;
        this.size = sizePt;
      }
      this.operators.push(showText(piece.font.encode(piece.text)));
    }
  }

  end(): void {
    this.operators.push(endText(), popGraphicsState());
    this.page.pushOperators(...this.operators);
    this.operators = [];
  }

  private key(font: PDFFont): PDFName {
    let key = this.keys.get(font);
    if (!key) {
      key = this.page.node.newFontDictionary(font.name, font.ref);
      this.keys.set(font, key);
    }
    return key;
  }
}

const px = (value: number) => value * PX_TO_PT;

function point(ctx: Context, x: number, y: number): { x: number; y: number } {
  return { x: px(x), y: px(ctx.height - y) };
}

function drawLine(ctx: Context, x1: number, y1: number, x2: number, y2: number, color: string | null | undefined, width: number, dash?: number[]): void {
  const stroke = toColor(color);
  if (!stroke || !(width > 0)) return;
  ctx.page.drawLine({
    start: point(ctx, x1, y1),
    end: point(ctx, x2, y2),
    thickness: px(width),
    color: stroke,
    ...(dash ? { dashArray: dash } : {}),
  });
}

function drawPieces(ctx: Context, chain: FontChain, text: string, x: number, y: number, size: number, color: Color): void {
  const start = point(ctx, x, y);
  ctx.text.begin(color, null);
  ctx.text.show(chain, text, start.x, start.y, px(size));
  ctx.text.end();
}

/** Horizontal scale that fits the face's natural width to the engine's run width. */
export function squeezeFactor(engineWidth: number | undefined, naturalWidth: number): number {
  const wanted = num(engineWidth);
  if (!(wanted > 0 && naturalWidth > 0)) return 1;
  return Math.min(MAX_SQUEEZE, Math.max(MIN_SQUEEZE, wanted / naturalWidth));
}

async function drawText(ctx: Context, item: TextItem): Promise<void> {
  const runs = Array.isArray(item.runs) ? item.runs : [];
  const y = num(item.y);
  if (runs.length === 0) {
    const text = typeof item.text === 'string' ? item.text : '';
    if (text === '') return;
    const weight = item.font_weight ?? '';
    const bold = weight === 'bold' || Number(weight) >= 600;
    const chain = await ctx.fonts.faceFor(text, item.font_family, bold, item.font_style === 'italic');
    const size = num(item.font_size, DEFAULT_FONT_SIZE) || DEFAULT_FONT_SIZE;
    const width = chain.width(text, size);
    const x = num(item.x);
    const start = item.align === 'right' ? x - width : item.align === 'center' ? x - width / 2 : x;
    drawPieces(ctx, chain, text, start, y, size, toColor(item.color) ?? rgb(0, 0, 0));
    return;
  }
  const spaceExtra = num(item.line?.space_extra);
  for (const run of runs) {
    const text = typeof run.text === 'string' ? run.text : '';
    if (text === '' || text === '\t') continue;
    const size = num(run.font_size, num(item.font_size, DEFAULT_FONT_SIZE)) || DEFAULT_FONT_SIZE;
    const colorText = run.color ?? item.color;
    const color = toColor(colorText) ?? rgb(0, 0, 0);
    const chain = await ctx.fonts.faceFor(text, run.font_family ?? item.font_family, run.bold === true, run.italic === true);
    // Words are shaped once per export; the run's natural width is what they add up to,
    // which is also how far the word-by-word drawing below goes.
    const words = text.split(' ');
    const blank = chain.width(' ', size);
    const natural = words.reduce((sum, word) => sum + (word === '' ? 0 : chain.width(word, size)), blank * (words.length - 1));
    const factor = squeezeFactor(run.width, natural);
    const scaled = Math.abs(factor - 1) > 0.005;
    const start = num(run.x, num(item.x));
    let at = start;
    const baseline = px(ctx.height - y);
    ctx.text.begin(color, scaled ? factor : null);
    words.forEach((word, index) => {
      if (index > 0) at += blank * factor + spaceExtra;
      if (word === '') return;
      ctx.text.show(chain, word, px(at), baseline, px(size));
      at += chain.width(word, size) * factor;
    });
    ctx.text.end();
    if (run.underline) drawLine(ctx, start, y + 2, at, y + 2, toColor(colorText) ? colorText : '#000000', 1);
  }
}

function drawBorder(ctx: Context, border: BorderInfo | null | undefined, x1: number, y1: number, x2: number, y2: number): void {
  if (!border) return;
  const w = num(border.sz_px, 0.75) > 0 ? num(border.sz_px, 0.75) : 0.75;
  const color = border.color || '#000000';
  switch (border.val) {
    case 'dashed':
    case 'dashSmallGap':
      drawLine(ctx, x1, y1, x2, y2, color, w, [px(4 * w), px(2 * w)]);
      break;
    case 'dotted':
      drawLine(ctx, x1, y1, x2, y2, color, w, [px(w), px(1.5 * w)]);
      break;
    case 'double': {
      const thin = Math.max(0.5, w / 2);
      const horizontal = y1 === y2;
      const dx = horizontal ? 0 : w;
      const dy = horizontal ? w : 0;
      drawLine(ctx, x1 - dx, y1 - dy, x2 - dx, y2 - dy, color, thin);
      drawLine(ctx, x1 + dx, y1 + dy, x2 + dx, y2 + dy, color, thin);
      break;
    }
    default:
      drawLine(ctx, x1, y1, x2, y2, color, w);
  }
}

function drawTableCell(ctx: Context, item: TableCellItem): void {
  const x = num(item.x);
  const y = num(item.y);
  const w = num(item.width);
  const h = num(item.height);
  const fill = toColor(item.bg_color);
  if (fill) {
    const corner = point(ctx, x, y + h);
    ctx.page.drawRectangle({ x: corner.x, y: corner.y, width: px(w), height: px(h), color: fill });
  }
  const borders = item.borders ?? {};
  drawBorder(ctx, borders.top, x, y, x + w, y);
  drawBorder(ctx, borders.bottom, x, y + h, x + w, y + h);
  drawBorder(ctx, borders.left, x, y, x, y + h);
  drawBorder(ctx, borders.right, x + w, y, x + w, y + h);
}

function drawLineItem(ctx: Context, item: LineItem): void {
  drawLine(ctx, num(item.x1), num(item.y1), num(item.x2), num(item.y2), item.color || '#CBD5E1', num(item.line_width, 1));
}

async function drawImage(ctx: Context, item: ImageItem): Promise<void> {
  if (typeof item.data_url !== 'string' || item.data_url === '') return;
  const image = await ctx.images.image(item.data_url);
  if (!image) return;
  const corner = point(ctx, num(item.x), num(item.y) + num(item.height));
  ctx.page.drawImage(image, {
    x: corner.x,
    y: corner.y,
    width: px(num(item.width)),
    height: px(num(item.height)),
    opacity: num(item.opacity, 1),
  });
}

/** A rounded rectangle in page pixels from the box's top-left corner (y downwards). */
export function roundRectPath(width: number, height: number): string {
  const r = Math.min(width, height) * 0.1667;
  return [
    `M ${r} 0`,
    `L ${width - r} 0`,
    `A ${r} ${r} 0 0 1 ${width} ${r}`,
    `L ${width} ${height - r}`,
    `A ${r} ${r} 0 0 1 ${width - r} ${height}`,
    `L ${r} ${height}`,
    `A ${r} ${r} 0 0 1 0 ${height - r}`,
    `L 0 ${r}`,
    `A ${r} ${r} 0 0 1 ${r} 0`,
    'Z',
  ].join(' ');
}

function drawShape(ctx: Context, item: ShapeItem): void {
  const geometry = item.geometry ?? '';
  const strokeWidth = num(item.stroke_width);
  const fill = geometry === 'line' ? null : toColor(item.fill);
  const stroke = strokeWidth > 0 ? toColor(item.stroke) : null;
  if (!fill && !stroke) return;
  const x = num(item.x);
  const y = num(item.y);
  const w = num(item.width);
  const h = num(item.height);
  const outline = stroke ? { borderColor: stroke, borderWidth: px(strokeWidth) } : {};
  const filled = fill ? { color: fill } : {};
  if (geometry === 'line') {
    if (stroke) drawLine(ctx, x, y, x + w, y + h, item.stroke, strokeWidth);
  } else if (geometry === 'ellipse') {
    const centre = point(ctx, x + w / 2, y + h / 2);
    ctx.page.drawEllipse({ x: centre.x, y: centre.y, xScale: px(w / 2), yScale: px(h / 2), ...filled, ...outline });
  } else if (geometry === 'roundRect') {
    const corner = point(ctx, x, y);
    ctx.page.drawSvgPath(roundRectPath(w, h), { x: corner.x, y: corner.y, scale: PX_TO_PT, ...filled, ...outline });
  } else {
    const corner = point(ctx, x, y + h);
    ctx.page.drawRectangle({ x: corner.x, y: corner.y, width: px(w), height: px(h), ...filled, ...outline });
  }
}

async function drawWatermark(ctx: Context, item: WatermarkItem): Promise<void> {
  const text = typeof item.text === 'string' ? item.text : '';
  if (text === '') return;
  const chain = await ctx.fonts.faceFor(text, 'Arial', true, false);
  const size = num(item.font_size, 72) || 72;
  const w = chain.width(text, size);
  const rotation = num(item.rotation_deg);
  const theta = (-rotation * Math.PI) / 180;
  const a = -w / 2;
  const c = -0.35 * size;
  const x = num(item.x);
  const y = num(item.y);
  let start = point(ctx, x + a * Math.cos(theta) - c * Math.sin(theta), y - (a * Math.sin(theta) + c * Math.cos(theta)));
  const color = toColor(item.color || '#64748B') ?? rgb(0, 0, 0);
  const opacity = num(item.opacity, 1);
  for (const piece of chain.pieces(text)) {
    ctx.page.drawText(piece.text, { x: start.x, y: start.y, size: px(size), font: piece.font.font, color, opacity, rotate: degrees(-rotation) });
    const advance = piece.font.width(piece.text, px(size));
    start = { x: start.x + advance * Math.cos(theta), y: start.y + advance * Math.sin(theta) };
  }
}

async function drawItem(ctx: Context, item: DisplayItem, watermark: boolean): Promise<void> {
  switch (item.type) {
    case 'text':
      return drawText(ctx, item);
    case 'table_cell':
      return drawTableCell(ctx, item);
    case 'line':
      return drawLineItem(ctx, item);
    case 'image':
      return drawImage(ctx, item);
    case 'shape':
      return drawShape(ctx, item);
    case 'watermark':
      return watermark ? drawWatermark(ctx, item) : undefined;
    default:
      return undefined;
  }
}

export async function exportPdf(list: MergedDisplayList | { pages: DisplayPage[] }, options: PdfExportOptions = {}): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  doc.registerFontkit(fontkit);
  if (options.title) doc.setTitle(options.title);
  doc.setCreator(PDF_CREATOR);
  doc.setProducer(PDF_PRODUCER);
  const fonts = new PdfFontCache(doc, options.fetchBytes);
  const images = new PdfImageCache(doc, options.toPng);
  const watermark = options.watermark !== false;
  for (const displayPage of list.pages) {
    const width = num(displayPage.width, 816);
    const height = num(displayPage.height, 1056);
    const page = doc.addPage([px(width), px(height)]);
    if (isPaintedBackground(displayPage.bg_color)) {
      page.drawRectangle({ x: 0, y: 0, width: px(width), height: px(height), color: toColor(displayPage.bg_color)! });
    }
    const ctx: Context = { page, height, fonts, images, text: new TextWriter(page) };
    for (const item of displayPage.items ?? []) {
      if (item && typeof item === 'object') await drawItem(ctx, item, watermark);
    }
  }
  return doc.save();
}

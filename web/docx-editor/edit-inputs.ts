// Checks and converts the inputs of the editing methods into the engine's records:
// paragraphs, positions, tables, picture bytes and picture placement.
import type {
  EditorImage,
  ImageOptions,
  ImagePlacement,
  InsertPosition,
  ParagraphInput,
  PictureSource,
  TableCellInput,
  TableInput,
} from './types';
import { normaliseLineEnds } from './text-nav';

export interface NewParagraph {
  text: string;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  font_size?: number;
  align?: string;
  style?: string;
}

export function toNewParagraph(input: ParagraphInput): NewParagraph {
  if (typeof input === 'string') return { text: input };
  const record = (input ?? {}) as Exclude<ParagraphInput, string>;
  const out: NewParagraph = { text: record.text === undefined || record.text === null ? '' : String(record.text) };
  if (record.bold !== undefined) out.bold = record.bold;
  if (record.italic !== undefined) out.italic = record.italic;
  if (record.underline !== undefined) out.underline = record.underline;
  if (record.fontSize !== undefined) out.font_size = record.fontSize;
  if (record.align !== undefined) out.align = record.align;
  if (record.style !== undefined) out.style = record.style;
  return out;
}

export function toParagraphList(input: ParagraphInput | ParagraphInput[]): NewParagraph[] {
  return (Array.isArray(input) ? input : [input]).map(toNewParagraph);
}

export function isWholeIndex(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0;
}

/** Throws the editor's text for an index that is not a whole number from 0. */
export function requireIndex(method: string, name: string, value: unknown): number {
  if (!isWholeIndex(value)) {
    throw new Error(`docx-editor: ${method}: \`${name}\` must be an integer ≥ 0 (got ${String(value)})`);
  }
  return value;
}

export type ResolvedAt = { kind: 'record'; paragraph: number; offset: number } | { kind: 'cursor' | 'start' | 'end' };

export function readPosition(at: InsertPosition | undefined): ResolvedAt {
  if (at === undefined || at === null || at === 'cursor') return { kind: 'cursor' };
  if (at === 'start' || at === 'end') return { kind: at };
  if (typeof at === 'object') {
    if (!isWholeIndex(at.paragraph)) throw new Error('docx-editor: at.paragraph must be a paragraph index');
    const offset = typeof at.offset === 'number' && Number.isFinite(at.offset) ? Math.max(0, Math.floor(at.offset)) : 0;
    return { kind: 'record', paragraph: at.paragraph, offset };
  }
  return { kind: 'end' };
}

// ---- tables ----

export type NewCell = string | { text?: string; image?: { data: string; width?: number; height?: number; alt?: string } };

const BASE64_SLICE = 32768;

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let at = 0; at < bytes.length; at += BASE64_SLICE) {
    binary += String.fromCharCode(...bytes.subarray(at, at + BASE64_SLICE));
  }
  return btoa(binary);
}

/** A blob's bytes (FileReader where the page's blobs lack arrayBuffer). */
export async function readBlob(blob: Blob): Promise<Uint8Array> {
  if (typeof blob.arrayBuffer === 'function') return new Uint8Array(await blob.arrayBuffer());
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('docx-editor: the blob could not be read'));
    reader.readAsArrayBuffer(blob);
  });
}

export function isBlob(value: unknown): value is Blob {
  return typeof Blob !== 'undefined' && value instanceof Blob;
}

function toCell(cell: TableCellInput): NewCell {
  if (cell === undefined || cell === null) return '';
  if (typeof cell !== 'object') return String(cell);
  const out: Exclude<NewCell, string> = {};
  if (cell.text !== undefined) out.text = String(cell.text);
  if (cell.image !== undefined && cell.image !== null) {
    const image = cell.image;
    if (isBlob(image)) {
      throw new Error(
        'docx-editor: insertTable needs image bytes or a data: URL; read the Blob first with await blob.arrayBuffer()',
      );
    }
    const data =
      typeof image === 'string' ? image : bytesToBase64(image instanceof Uint8Array ? image : new Uint8Array(image));
    out.image = { data };
    if (cell.width !== undefined) out.image.width = cell.width;
    if (cell.height !== undefined) out.image.height = cell.height;
    if (cell.alt !== undefined) out.image.alt = cell.alt;
  }
  return out;
}

export function toNewTable(table: TableInput): { rows: NewCell[][]; header: boolean; widths?: number[]; align?: string[] } {
  if (!table || !Array.isArray(table.rows) || table.rows.length === 0) throw new Error('docx-editor: insertTable needs rows');
  const rows = table.rows.map((row) => (Array.isArray(row) ? row : [row]).map(toCell));
  const out: { rows: NewCell[][]; header: boolean; widths?: number[]; align?: string[] } = { rows, header: table.header !== false };
  if (table.widths !== undefined) out.widths = table.widths;
  if (table.align !== undefined) out.align = table.align;
  return out;
}

export function toTableRows(rows: unknown): string[][] {
  if (!Array.isArray(rows) || rows.length === 0) {
    throw new Error('docx-editor: insertTableRows needs at least one row, e.g. [["A", "1"]]');
  }
  return rows.map((row, position) => {
    if (!Array.isArray(row)) throw new Error(`docx-editor: insertTableRows: row ${position} must be an array of cell texts`);
    return Array.from(row, (cell) => (cell === undefined || cell === null ? '' : normaliseLineEnds(String(cell))));
  });
}

// ---- pictures ----

/** The picture's bytes from bytes, a blob or a data: URL. */
export async function readPicture(source: PictureSource): Promise<Uint8Array> {
  if (source instanceof Uint8Array) return source;
  if (source instanceof ArrayBuffer) return new Uint8Array(source);
  if (isBlob(source)) return readBlob(source);
  if (typeof source === 'string' && source.startsWith('data:')) {
    const comma = source.indexOf(',');
    const head = comma < 0 ? source : source.slice(0, comma);
    const body = comma < 0 ? '' : source.slice(comma + 1);
    if (/;base64$/i.test(head)) {
      const binary = atob(body);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      return bytes;
    }
    return new TextEncoder().encode(decodeURIComponent(body));
  }
  throw new Error('docx-editor: insertImage needs a Uint8Array, ArrayBuffer, Blob or data: URL');
}

export type ImageUpdate = Record<string, string | number | boolean>;

function placement(out: ImageUpdate, prefix: 'h' | 'v', value: ImagePlacement | null | undefined): void {
  if (!value) return;
  out[`${prefix}_relative`] = value.relativeTo;
  if (value.offset !== undefined) out[`${prefix}_offset`] = value.offset;
  if (value.align !== null && value.align !== undefined) out[`${prefix}_align`] = value.align;
}

/** The engine's `ImageUpdate` keys for the picture options that are given. */
export function toImageUpdate(options: ImageOptions): ImageUpdate {
  const out: ImageUpdate = {};
  if (options.width !== undefined) out.width = options.width;
  if (options.height !== undefined) out.height = options.height;
  if (options.keepRatio !== undefined) out.keep_ratio = options.keepRatio;
  if (options.wrap !== undefined) out.wrap = options.wrap;
  if (options.wrapSide !== undefined) out.wrap_side = options.wrapSide;
  placement(out, 'h', options.horizontal);
  placement(out, 'v', options.vertical);
  const distance = options.distance;
  if (typeof distance === 'number') out.distance = distance;
  else if (distance && typeof distance === 'object') {
    for (const side of ['top', 'bottom', 'left', 'right'] as const) {
      if (distance[side] !== undefined) out[`dist_${side}`] = distance[side]!;
    }
  }
  if (options.alt !== undefined) out.alt = options.alt;
  return out;
}

/** Placement keys of `toImageUpdate` only. */
const PLACEMENT_KEYS = /^(wrap|wrap_side|h_|v_|distance|dist_)/;

export function insertImageOptions(options: ImageOptions & { align?: string }): ImageUpdate {
  const out: ImageUpdate = {};
  if (options.wrap !== undefined && options.wrap !== 'inline') {
    for (const [key, value] of Object.entries(toImageUpdate(options))) if (PLACEMENT_KEYS.test(key)) out[key] = value;
  }
  if (options.width !== undefined) out.width = options.width;
  if (options.height !== undefined) out.height = options.height;
  if (options.align !== undefined) out.align = options.align;
  if (options.alt !== undefined) out.alt = options.alt;
  return out;
}

/** New placement after moving an anchored picture by (dx, dy) page pixels. */
export function anchorMove(image: EditorImage, dx: number, dy: number): Pick<ImageOptions, 'horizontal' | 'vertical'> {
  const out: Pick<ImageOptions, 'horizontal' | 'vertical'> = {};
  const axis = (current: EditorImage['horizontal'], move: number, boundsAt: number | undefined): ImagePlacement | undefined => {
    if (move === 0) return undefined;
    if (current && (current.align === null || current.align === undefined)) {
      return { relativeTo: current.relativeTo, offset: (current.offset ?? 0) + move };
    }
    return { relativeTo: 'page', offset: (boundsAt ?? 0) + move };
  };
  const horizontal = axis(image.horizontal, dx, image.bounds?.x);
  const vertical = axis(image.vertical, dy, image.bounds?.y);
  if (horizontal) out.horizontal = horizontal;
  if (vertical) out.vertical = vertical;
  return out;
}

// The editor's query results built from the engine's records: pictures and the block
// structure of the document.
import { isParagraphElement, isTableElement, tableCellParagraphs, type DocumentElement } from './model';
import type { EditorImage, ImagePosition, StructureBlock, TableDirectoryEntry } from './types';

/** An `ImageListEntry` as the engine lists it (keys it may leave out are optional). */
export interface ImageListEntry {
  paragraph: number;
  index: number;
  kind?: string | null;
  width?: number;
  height?: number;
  anchored?: boolean;
  behind_text?: boolean;
  wrap?: string | null;
  wrap_side?: string | null;
  h_relative?: string | null;
  h_offset?: number | null;
  h_align?: string | null;
  v_relative?: string | null;
  v_offset?: number | null;
  v_align?: string | null;
  dist_top?: number;
  dist_bottom?: number;
  dist_left?: number;
  dist_right?: number;
  alt?: string | null;
  text?: string | null;
  shape?: { geometry?: string; fill?: string | null; stroke?: string | null; stroke_width?: number } | null;
  offset?: number;
  bounds?: { page: number; x: number; y: number; width: number; height: number } | null;
}

const hash = (value: string | null | undefined) => (value ? `#${value}` : null);

function position(relative: string | null | undefined, offset: number | null | undefined, align: string | null | undefined): ImagePosition {
  return { relativeTo: relative ?? '', offset: offset ?? 0, align: align ?? null };
}

export function toEditorImage(entry: ImageListEntry): EditorImage {
  const anchored = entry.anchored === true;
  return {
    paragraph: entry.paragraph,
    index: entry.index,
    kind: entry.kind || 'picture',
    width: entry.width ?? 0,
    height: entry.height ?? 0,
    wrap: entry.wrap || (anchored ? (entry.behind_text ? 'behind' : 'inFront') : 'inline'),
    wrapSide: entry.wrap_side ?? null,
    anchored,
    horizontal: anchored ? position(entry.h_relative, entry.h_offset, entry.h_align) : null,
    vertical: anchored ? position(entry.v_relative, entry.v_offset, entry.v_align) : null,
    distance: {
      top: entry.dist_top ?? 0,
      bottom: entry.dist_bottom ?? 0,
      left: entry.dist_left ?? 0,
      right: entry.dist_right ?? 0,
    },
    alt: entry.alt ?? '',
    text: entry.text ?? '',
    shape: entry.shape
      ? {
          geometry: entry.shape.geometry ?? '',
          fill: hash(entry.shape.fill),
          stroke: hash(entry.shape.stroke),
          strokeWidth: entry.shape.stroke_width ?? 0,
        }
      : null,
    textOffset: entry.offset ?? 0,
    bounds: entry.bounds ?? null,
  };
}

/** `tables` is asked once, and only when the document has a table. */
export function buildStructure(elements: readonly DocumentElement[], tables: () => readonly TableDirectoryEntry[]): StructureBlock[] {
  const blocks: StructureBlock[] = [];
  let directory: readonly TableDirectoryEntry[] | null = null;
  for (const element of elements) {
    if (isParagraphElement(element)) {
      const level = element.outline_level;
      blocks.push({
        kind: 'paragraph',
        paragraph: element.index,
        text: element.text ?? '',
        headingLevel: typeof level === 'number' ? level + 1 : null,
      });
    } else if (isTableElement(element)) {
      const indices = tableCellParagraphs(element).map((cell) => cell.paragraph.index);
      if (indices.length === 0) continue;
      const first = Math.min(...indices);
      const rows = element.rich_rows ?? [];
      directory ??= tables();
      const entry = directory.find((table) => table.first === first);
      blocks.push({
        kind: 'table',
        index: entry ? entry.index : null,
        first,
        last: Math.max(...indices),
        rows: rows.length,
        cols: rows.reduce((most, row) => Math.max(most, row?.cells?.length ?? 0), 0),
      });
    }
  }
  return blocks;
}

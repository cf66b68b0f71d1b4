// The engine's page display list as the painter reads it. Every field the engine may
// leave out or send as null is optional here: the painter never trusts the JSON shape.

export interface BorderInfo {
  val?: string | null;
  color?: string | null;
  sz_px?: number | null;
}

export interface CellBorders {
  top?: BorderInfo | null;
  bottom?: BorderInfo | null;
  left?: BorderInfo | null;
  right?: BorderInfo | null;
}

export interface LineMetrics {
  start?: number;
  end?: number;
  top?: number;
  left?: number;
  right?: number;
  space_extra?: number;
  text_box?: [number, number];
}

export interface TextItemRun {
  text: string;
  x?: number | null;
  width?: number;
  color?: string | null;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  font_size?: number | null;
  font_family?: string | null;
  start?: number;
  /** Measured with the font's pair kerning, so painted with it. */
  kerning?: boolean;
}

export interface TextItem {
  type: 'text';
  text?: string;
  x: number;
  y: number;
  width?: number;
  height?: number;
  font_size?: number | null;
  font_family?: string | null;
  font_weight?: string | null;
  font_style?: string | null;
  color?: string | null;
  align?: string | null;
  paragraph_index?: number;
  line_index?: number;
  runs?: TextItemRun[];
  line?: LineMetrics;
}

export interface TableCellItem {
  type: 'table_cell';
  table_index?: number;
  row?: number;
  col?: number;
  x: number;
  y: number;
  width: number;
  height: number;
  bg_color?: string | null;
  font_family?: string | null;
  font_weight?: string | null;
  borders?: CellBorders | null;
}

export interface LineItem {
  type: 'line';
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  color?: string | null;
  line_width?: number;
}

export interface ImageItem {
  type: 'image';
  data_url?: string | null;
  x: number;
  y: number;
  width: number;
  height: number;
  opacity?: number;
  is_background?: boolean;
  paragraph_index?: number;
  image_index?: number;
  anchored?: boolean;
}

export interface ShapeItem {
  type: 'shape';
  x: number;
  y: number;
  width: number;
  height: number;
  geometry?: string | null;
  fill?: string | null;
  stroke?: string | null;
  stroke_width?: number;
  is_background?: boolean;
  paragraph_index?: number;
  image_index?: number;
  anchored?: boolean;
  editable_text?: boolean;
}

export interface WatermarkItem {
  type: 'watermark';
  text: string;
  x: number;
  y: number;
  rotation_deg?: number;
  opacity?: number;
  font_size?: number;
  color?: string | null;
}

export type DisplayItem = TextItem | TableCellItem | LineItem | ImageItem | ShapeItem | WatermarkItem;

export interface DisplayPage {
  page_number: number;
  width: number;
  height: number;
  margin_left?: number;
  margin_right?: number;
  printable_width?: number;
  bg_color?: string | null;
  items: DisplayItem[];
}

// An unchanged page of an incremental layout.
export interface PageStub {
  page_number: number;
  unchanged: true;
}

export interface PageDisplayList {
  total_pages: number;
  page_width?: number;
  page_height?: number;
  pages: Array<DisplayPage | PageStub>;
}

export interface MergedDisplayList extends PageDisplayList {
  pages: DisplayPage[];
}

/** A finite number from the list, or `fallback` for anything else. */
export function num(value: unknown, fallback = 0): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

export function isStub(page: DisplayPage | PageStub): page is PageStub {
  return (page as PageStub).unchanged === true;
}

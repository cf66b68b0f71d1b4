// The editor's view of the document model: the element list and header/footer paragraphs
// the engine reports, and the paragraph registry built from them, which tells for every
// paragraph index which container (body, table cell, text box, header/footer part, notes)
// holds it.
import type { ElementChanges } from './element-view';
import { FOOTNOTE_PARAGRAPH_BASE, ENDNOTE_PARAGRAPH_BASE } from './overlay';

export const TEXT_BOX_PARAGRAPH_BASE = 16777216;
export { HEADER_FOOTER_PARAGRAPH_BASE, FOOTNOTE_PARAGRAPH_BASE, ENDNOTE_PARAGRAPH_BASE, isHeaderFooterParagraph } from './overlay';

export interface RunInfo {
  text: string;
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  color?: string | null;
  font_size?: number | null;
  font_family?: string | null;
  [key: string]: unknown;
}

export interface ImageRef {
  width?: number;
  height?: number;
  anchored?: boolean;
  text_box?: { paragraphs?: ParagraphInfo[] } | null;
  [key: string]: unknown;
}

export interface ParagraphInfo {
  index: number;
  text?: string;
  style?: string;
  outline_level?: number | null;
  align?: string | null;
  color?: string | null;
  runs?: RunInfo[];
  images?: ImageRef[];
  part_slot?: number;
  [key: string]: unknown;
}

export interface TableCellInfo {
  paragraphs?: ParagraphInfo[];
  [key: string]: unknown;
}

export interface TableElement {
  type: 'table';
  index: number;
  rich_rows?: Array<{ cells?: TableCellInfo[] }>;
  [key: string]: unknown;
}

export interface ParagraphElement extends ParagraphInfo {
  type: 'paragraph';
}

export type DocumentElement = ParagraphElement | TableElement | { type: string; [key: string]: unknown };

export type ParagraphEntry = ParagraphInfo & { container: string };

export interface ParagraphRegistry {
  list: ParagraphEntry[];
  byIndex: Map<number, ParagraphEntry>;
}

export function isParagraphElement(element: DocumentElement): element is ParagraphElement {
  return element.type === 'paragraph' && typeof (element as ParagraphElement).index === 'number';
}

export function isTableElement(element: DocumentElement): element is TableElement {
  return element.type === 'table';
}

/** The paragraph's text split into code points. */
export function codePoints(text: string | undefined): string[] {
  return Array.from(text ?? '');
}

export function paragraphLength(entry: ParagraphInfo | undefined): number {
  return entry ? codePoints(entry.text).length : 0;
}

function addTextBoxes(paragraph: ParagraphInfo, add: (info: ParagraphInfo, container: string) => void): void {
  (paragraph.images ?? []).forEach((image, position) => {
    for (const inner of image?.text_box?.paragraphs ?? []) {
      if (typeof inner?.index === 'number') add(inner, `tb:${paragraph.index}:${position}`);
    }
  });
}

/** The cell paragraphs of a top-level table with their row and column. */
export function tableCellParagraphs(table: TableElement): Array<{ row: number; column: number; paragraph: ParagraphInfo }> {
  const out: Array<{ row: number; column: number; paragraph: ParagraphInfo }> = [];
  (table.rich_rows ?? []).forEach((row, rowIndex) => {
    (row?.cells ?? []).forEach((cell, column) => {
      for (const paragraph of cell?.paragraphs ?? []) {
        if (typeof paragraph?.index === 'number') out.push({ row: rowIndex, column, paragraph });
      }
    });
  });
  return out;
}

export function buildRegistry(elements: readonly DocumentElement[], headerFooter: readonly ParagraphInfo[]): ParagraphRegistry {
  const byIndex = new Map<number, ParagraphEntry>();
  const add = (info: ParagraphInfo, container: string) => {
    if (!byIndex.has(info.index)) byIndex.set(info.index, { ...info, container });
  };
  for (const element of elements) {
    if (isParagraphElement(element)) {
      add(element, 'body');
      addTextBoxes(element, add);
    } else if (isTableElement(element)) {
      for (const { row, column, paragraph } of tableCellParagraphs(element)) {
        add(paragraph, `${element.index}:${row}:${column}`);
        addTextBoxes(paragraph, add);
      }
    }
  }
  for (const paragraph of headerFooter) {
    if (typeof paragraph?.index !== 'number') continue;
    // The engine lists the footnote and endnote paragraphs with the headers and footers.
    const container =
      paragraph.index >= ENDNOTE_PARAGRAPH_BASE
        ? 'note:endnotes'
        : paragraph.index >= FOOTNOTE_PARAGRAPH_BASE
          ? 'note:footnotes'
          : `hf:${paragraph.part_slot ?? 0}`;
    add(paragraph, container);
  }
  const list = [...byIndex.values()].sort((a, b) => a.index - b.index);
  return { list, byIndex };
}

function hasTextBoxes(paragraph: ParagraphInfo): boolean {
  return (paragraph.images ?? []).some((image) => (image?.text_box?.paragraphs?.length ?? 0) > 0);
}

/** Where the entry of a paragraph index sits in the registry's list (sorted by index), or -1. */
function listPosition(list: readonly ParagraphEntry[], index: number): number {
  let low = 0;
  let high = list.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    const at = list[middle]!.index;
    if (at === index) return middle;
    if (at < index) low = middle + 1;
    else high = middle - 1;
  }
  return -1;
}

/**
 * The registry after a change that replaced body paragraphs one for one, as typing does,
 * updated in place instead of built again from the whole document; null when the change
 * is of another kind (the caller builds the registry anew). `before` is the element list
 * the change applies to.
 */
export function patchRegistry(
  registry: ParagraphRegistry,
  before: readonly DocumentElement[],
  change: ElementChanges,
): ParagraphRegistry | null {
  const renumbers = change.paragraph_shift !== 0 || change.text_box_shift !== 0 || change.table_shift !== 0;
  if (change.full || change.header_footer || renumbers || change.removed !== change.elements.length) return null;
  const replaced = change.elements.map((element, offset) => ({ old: before[change.first + offset], element }));
  const plain = replaced.every(
    ({ old, element }) =>
      old !== undefined &&
      isParagraphElement(old) &&
      isParagraphElement(element) &&
      old.index === element.index &&
      !hasTextBoxes(old) &&
      !hasTextBoxes(element) &&
      registry.byIndex.get(old.index)?.container === 'body',
  );
  if (!plain) return null;
  for (const { element } of replaced) {
    const position = listPosition(registry.list, (element as ParagraphElement).index);
    if (position < 0) return null;
    const entry: ParagraphEntry = { ...(element as ParagraphElement), container: 'body' };
    registry.list[position] = entry;
    registry.byIndex.set(entry.index, entry);
  }
  return registry;
}

/** Text boxes, each header/footer part and the notes are flows of their own; body and cells share one. */
export function flowOf(container: string | undefined): string {
  if (container === undefined) return '';
  return container.startsWith('tb:') || container.startsWith('hf:') || container.startsWith('note:') ? container : 'main';
}

/** The body paragraph texts in order (what activity targets are kept in place against). */
export function bodyTexts(elements: readonly DocumentElement[]): string[] {
  return elements.filter(isParagraphElement).map((element) => element.text ?? '');
}

/** Common beginning and end of two lists of paragraph texts, and the change in count. */
export function paragraphTextChange(before: readonly string[], after: readonly string[]) {
  let head = 0;
  while (head < before.length && head < after.length && before[head] === after[head]) head++;
  let tail = 0;
  while (
    tail < before.length - head &&
    tail < after.length - head &&
    before[before.length - 1 - tail] === after[after.length - 1 - tail]
  ) {
    tail++;
  }
  return { head, tail, oldLength: before.length, delta: after.length - before.length };
}

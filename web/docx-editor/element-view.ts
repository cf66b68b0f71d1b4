// The editor's copy of the engine's element list, kept current from the changes the engine
// reports since the generation this copy holds: a typed character brings back the one
// element it changed, not the whole document.
import type { DocumentElement, ParagraphInfo } from './model';

export interface ElementChangesSession {
  document_elements_changes_json(since?: number | null, sinceInfo?: number | null): string;
}

/** What the engine answers: elements [first, first + removed) became `elements`. */
export interface ElementChanges {
  generation: number;
  info_generation: number;
  full: boolean;
  first: number;
  removed: number;
  elements: DocumentElement[];
  paragraph_shift: number;
  text_box_shift: number;
  table_shift: number;
  /** Null when the header, footer and note paragraphs did not change. */
  header_footer: ParagraphInfo[] | null;
}

type Indexed = { index?: unknown; [key: string]: unknown };

function shiftIndex(item: Indexed, by: number): Indexed {
  return typeof item.index === 'number' ? { ...item, index: item.index + by } : item;
}

function shiftParagraph(paragraph: Indexed, shift: { paragraph: number; textBox: number }): Indexed {
  const moved = shiftIndex(paragraph, shift.paragraph);
  if (shift.textBox === 0 || !Array.isArray(moved.images)) return moved;
  const images = (moved.images as Array<Indexed | null>).map((image) => {
    const box = image?.text_box as { paragraphs?: Indexed[] } | null | undefined;
    if (!image || !box || !Array.isArray(box.paragraphs)) return image;
    return { ...image, text_box: { ...box, paragraphs: box.paragraphs.map((inner) => shiftIndex(inner, shift.textBox)) } };
  });
  return { ...moved, images };
}

/** An element after the change, with its paragraph, text-box and table numbers moved. */
function shiftElement(element: DocumentElement, change: ElementChanges): DocumentElement {
  const shift = { paragraph: change.paragraph_shift, textBox: change.text_box_shift };
  if (element.type === 'paragraph') return shiftParagraph(element as Indexed, shift) as DocumentElement;
  if (element.type !== 'table') return element;
  const table = shiftIndex(element as Indexed, change.table_shift) as Indexed;
  if (shift.paragraph === 0 && shift.textBox === 0) return table as DocumentElement;
  const rows = Array.isArray(table.rich_rows) ? (table.rich_rows as Array<{ cells?: Array<{ paragraphs?: Indexed[] }> }>) : [];
  return {
    ...table,
    rich_rows: rows.map((row) => ({
      ...row,
      cells: (row?.cells ?? []).map((cell) => ({
        ...cell,
        paragraphs: (cell?.paragraphs ?? []).map((paragraph) => shiftParagraph(paragraph, shift)),
      })),
    })),
  } as DocumentElement;
}

/** The list after the change (a new array; unchanged elements before the change are shared). */
export function applyElementChanges(list: readonly DocumentElement[], change: ElementChanges): DocumentElement[] {
  if (change.full) return change.elements;
  const end = change.first + change.removed;
  if (change.first > list.length || end > list.length) throw new Error('docx-editor: the element changes do not fit the list');
  const renumbers = change.paragraph_shift !== 0 || change.text_box_shift !== 0 || change.table_shift !== 0;
  const after = list.slice(end);
  return [
    ...list.slice(0, change.first),
    ...change.elements,
    ...(renumbers ? after.map((element) => shiftElement(element, change)) : after),
  ];
}

export class ElementView {
  elements: DocumentElement[] = [];
  headerFooter: ParagraphInfo[] = [];
  /** The change the last refresh took in (null when it changed nothing or after a reset). */
  lastChange: ElementChanges | null = null;
  private session: ElementChangesSession | null = null;
  private generation: number | null = null;
  private infoGeneration: number | null = null;

  /** Brings the copy up to the session's model; true when anything in it changed. */
  refresh(session: ElementChangesSession): boolean {
    if (session !== this.session) this.reset(session);
    const change = JSON.parse(session.document_elements_changes_json(this.generation, this.infoGeneration)) as ElementChanges;
    let changed = false;
    const renumbers = change.paragraph_shift !== 0 || change.text_box_shift !== 0 || change.table_shift !== 0;
    if (change.full || change.removed > 0 || change.elements.length > 0 || renumbers) {
      this.elements = applyElementChanges(this.elements, change);
      changed = true;
    }
    if (change.header_footer) {
      this.headerFooter = change.header_footer;
      changed = true;
    }
    this.generation = change.generation;
    this.infoGeneration = change.info_generation;
    this.lastChange = changed ? change : null;
    return changed;
  }

  reset(session: ElementChangesSession | null = null): void {
    this.session = session;
    this.elements = [];
    this.headerFooter = [];
    this.lastChange = null;
    this.generation = null;
    this.infoGeneration = null;
  }
}

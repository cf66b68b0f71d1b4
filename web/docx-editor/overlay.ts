// The overlay above each page canvas: selection rectangles, the caret, the outline of the
// text box being edited and the header/footer boundaries. The input controller owns the
// selection and calls `redrawOverlays` after every selection change and render.
import type { DisplayItem, ImageItem, ShapeItem, TextItem } from './display-list';
import type { PageCard } from './page-card';
import { measureTextWidth } from './text-measure';

export const HEADER_FOOTER_PARAGRAPH_BASE = 33554432;
/** Footnote paragraphs count from 2^30, endnote paragraphs from 2^30 + 2^28. */
export const FOOTNOTE_PARAGRAPH_BASE = 1073741824;
export const ENDNOTE_PARAGRAPH_BASE = 1342177280;

/** Header and footer paragraphs lie between their base and the notes'. */
export function isHeaderFooterParagraph(index: number): boolean {
  return index >= HEADER_FOOTER_PARAGRAPH_BASE && index < FOOTNOTE_PARAGRAPH_BASE;
}

export interface CaretPoint {
  paragraph: number;
  offset: number;
}

export interface OverlaySelection {
  anchor: CaretPoint;
  focus: CaretPoint;
}

export interface PictureAddress {
  paragraph: number;
  image: number;
}

/** The session calls the overlay makes. */
export interface OverlaySession {
  selection_rects_range(
    startParagraph: number,
    startOffset: number,
    endParagraph: number,
    endOffset: number,
    measure?: typeof measureTextWidth | null,
    page?: number | null,
  ): string;
  caret_box(paragraph: number, offset: number, measure?: typeof measureTextWidth | null, page?: number | null): string;
}

export interface OverlayState {
  session: OverlaySession;
  root: HTMLElement;
  pages: ReadonlyMap<number, PageCard>;
  zoom: number;
  selection: OverlaySelection | null;
  selectedPicture: PictureAddress | null;
  /** Page hint of the focus (header and footer paragraphs repeat on every page). */
  pageHint: number | null;
  headerFooterMode: boolean;
  /** The text box (anchor paragraph and picture index) holding the caret's paragraph. */
  textBox: PictureAddress | null;
  labels: { header: string; footer: string };
  textarea?: HTMLElement | null;
  /** Draws the frame of a selected picture (the input controller's). */
  drawPictureFrame?(card: PageCard, item: ImageItem | ShapeItem): HTMLElement;
}

export interface OverlayReport {
  selection: OverlaySelection | null;
  picture: PictureAddress | null;
}

interface Rect {
  page: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

interface CaretBox {
  page: number;
  x: number;
  y: number;
  height: number;
}

function ordered(selection: OverlaySelection): [CaretPoint, CaretPoint] {
  const { anchor, focus } = selection;
  const anchorFirst =
    anchor.paragraph < focus.paragraph || (anchor.paragraph === focus.paragraph && anchor.offset <= focus.offset);
  return anchorFirst ? [anchor, focus] : [focus, anchor];
}

function collapsed(selection: OverlaySelection): boolean {
  return selection.anchor.paragraph === selection.focus.paragraph && selection.anchor.offset === selection.focus.offset;
}

function box(className: string, x: number, y: number, width: number, height: number): HTMLElement {
  const element = document.createElement('div');
  element.className = className;
  element.style.left = `${x}px`;
  element.style.top = `${y}px`;
  element.style.width = `${width}px`;
  element.style.height = `${height}px`;
  return element;
}

function findPictureItem(pages: ReadonlyMap<number, PageCard>, address: PictureAddress) {
  for (const card of pages.values()) {
    for (const item of card.page.items) {
      if (
        (item.type === 'image' || item.type === 'shape') &&
        item.paragraph_index === address.paragraph &&
        item.image_index === address.image
      ) {
        return { card, item };
      }
    }
  }
  return null;
}

function boundaryElement(kind: 'header' | 'footer', top: number, label: string): HTMLElement {
  const element = document.createElement('div');
  element.className = `canvas-part-boundary ${kind}`;
  element.style.top = `${top}px`;
  const span = document.createElement('span');
  span.textContent = label;
  element.append(span);
  return element;
}

function drawBoundaries(card: PageCard, zoom: number, labels: OverlayState['labels']): void {
  const texts = card.page.items.filter(
    (item: DisplayItem): item is TextItem =>
      item.type === 'text' && isHeaderFooterParagraph(item.paragraph_index ?? -1),
  );
  const half = card.page.height / 2;
  const top = (item: TextItem) => item.line?.top ?? item.y;
  const header = texts.filter((item) => top(item) < half);
  const footer = texts.filter((item) => top(item) >= half);
  if (header.length > 0) {
    const bottom = Math.max(...header.map((item) => top(item) + (item.height ?? 0)));
    card.overlay.append(boundaryElement('header', (bottom + 4) * zoom, labels.header));
  }
  if (footer.length > 0) {
    const highest = Math.min(...footer.map(top));
    card.overlay.append(boundaryElement('footer', (highest - 4) * zoom, labels.footer));
  }
}

function parse<T>(text: string): T | null {
  const value: unknown = JSON.parse(text);
  return (value ?? null) as T | null;
}

/** Whether a caret at these viewport coordinates shows inside the editor's scroll box and the window. */
function caretInView(root: HTMLElement, rootBox: DOMRect, x: number, y: number, height: number): boolean {
  const left = rootBox.left + root.clientLeft;
  const top = rootBox.top + root.clientTop;
  const inRoot = x >= left && x + 1 <= left + root.clientWidth && y >= top && y + height <= top + root.clientHeight;
  const inWindow =
    typeof window === 'undefined' || (x >= 0 && x + 1 <= window.innerWidth && y >= 0 && y + height <= window.innerHeight);
  return inRoot && inWindow;
}

/**
 * Empties every overlay but the caret's element, which is moved rather than made again (the
 * view set its blink up anew for every new element, each typed key).
 */
function clearOverlays(pages: ReadonlyMap<number, PageCard>): HTMLElement | null {
  let caret: HTMLElement | null = null;
  for (const card of pages.values()) {
    if (!card.overlay.firstChild) continue;
    for (const child of [...card.overlay.children]) {
      if (caret === null && child instanceof HTMLElement && child.classList.contains('canvas-caret')) caret = child;
      else child.remove();
    }
  }
  return caret;
}

/** Puts the caret at its place on the card, shown from the start of its blink. */
function placeCaret(kept: HTMLElement | null, card: PageCard, x: number, y: number, height: number, withSelection: boolean): void {
  const element = kept ?? box('canvas-caret', x, y, 0, height);
  element.style.removeProperty('width');
  Object.assign(element.style, { left: `${x}px`, top: `${y}px`, height: `${height}px` });
  element.classList.toggle('with-selection', withSelection);
  // Drawn above whatever else the overlay holds (an element put in anew starts its blink over).
  if (element.parentElement !== card.overlay || element.nextSibling) card.overlay.append(element);
  else for (const blink of element.getAnimations?.() ?? []) blink.currentTime = 0;
}

/** Redraws every overlay; `reveal` scrolls the caret or the selected picture into view. */
export function redrawOverlays(state: OverlayState, reveal = false): OverlayReport {
  const { pages, zoom } = state;
  const kept = clearOverlays(pages);

  if (state.selectedPicture) {
    const found = findPictureItem(pages, state.selectedPicture);
    if (found && state.drawPictureFrame) {
      kept?.remove();
      const frame = state.drawPictureFrame(found.card, found.item);
      if (reveal) frame.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
      return { selection: state.selection, picture: state.selectedPicture };
    }
  }
  const selection = state.selection;
  if (!selection) {
    kept?.remove();
    return { selection: null, picture: null };
  }

  if (!collapsed(selection)) {
    const [start, end] = ordered(selection);
    const rects =
      parse<Rect[]>(
        state.session.selection_rects_range(
          start.paragraph,
          start.offset,
          end.paragraph,
          end.offset,
          measureTextWidth,
          state.pageHint,
        ),
      ) ?? [];
    for (const rect of rects) {
      pages.get(rect.page)?.overlay.append(box('canvas-selection', rect.x * zoom, rect.y * zoom, rect.width * zoom, rect.height * zoom));
    }
  }

  if (state.textBox) {
    const found = findPictureItem(pages, state.textBox);
    if (found && found.item.type === 'shape') {
      const { item } = found;
      found.card.overlay.append(box('canvas-textbox-outline', item.x * zoom, item.y * zoom, item.width * zoom, item.height * zoom));
    }
  }

  if (state.headerFooterMode) {
    for (const card of pages.values()) drawBoundaries(card, zoom, state.labels);
  }

  const caret = parse<CaretBox>(
    state.session.caret_box(selection.focus.paragraph, selection.focus.offset, measureTextWidth, state.pageHint),
  );
  const card = caret ? pages.get(caret.page) : undefined;
  if (!caret || !card) {
    kept?.remove();
  } else {
    placeCaret(kept, card, caret.x * zoom, caret.y * zoom, caret.height * zoom, !collapsed(selection));
    const rootBox = state.root.getBoundingClientRect();
    const overlayBox = card.overlay.getBoundingClientRect();
    if (state.textarea) {
      state.textarea.style.left = `${overlayBox.left - rootBox.left - state.root.clientLeft + state.root.scrollLeft + caret.x * zoom}px`;
      state.textarea.style.top = `${overlayBox.top - rootBox.top - state.root.clientTop + state.root.scrollTop + caret.y * zoom}px`;
    }
    // A caret already in view needs no probe (whose layout would cost every typed key).
    if (reveal && !caretInView(state.root, rootBox, overlayBox.left + caret.x * zoom, overlayBox.top + caret.y * zoom, caret.height * zoom)) {
      const probe = box('', caret.x * zoom, caret.y * zoom, 1, caret.height * zoom);
      probe.style.position = 'absolute';
      card.overlay.append(probe);
      probe.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
      probe.remove();
    }
  }
  return { selection, picture: null };
}

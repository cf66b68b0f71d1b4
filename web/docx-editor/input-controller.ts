// Turns keys, input-method composition, the clipboard and the pointer into engine calls.
// The controller owns the selection; every text change goes through `edit` with the
// selection for the undo step, and every change of the selection redraws the overlays.
import type { DisplayItem, ImageItem, ShapeItem } from './display-list';
import type { DocxSession, MeasureFunction } from './docx-session';
import {
  codePoints,
  flowOf,
  FOOTNOTE_PARAGRAPH_BASE,
  isHeaderFooterParagraph,
  paragraphLength,
  type ParagraphRegistry,
} from './model';
import { redrawOverlays, type OverlaySession } from './overlay';
import type { PageCard } from './page-card';
import {
  buildFrame,
  draggedBox,
  dragChange,
  IMAGE_HANDLE_INSET,
  placeBox,
  type Box,
  type HandleDirection,
} from './picture-frame';
import {
  comparePositions,
  flowBounds,
  neighbourInFlow,
  normaliseLineEnds,
  samePosition,
  selectedText,
  SOFT_BREAK,
  stepPosition,
  wordAt,
  wordStartBefore,
  wordEndAfter,
} from './text-nav';
import type { CaretPosition, EditorLabels, EditorSelection, PictureRef } from './types';

export const TYPING_MERGE_MS = 1500;
/** The keyCode browsers give every key that an input method takes. */
const IME_KEY_CODE = 229;

/** The session calls the controller makes. */
export type InputSession = OverlaySession & Pick<DocxSession, 'edit' | 'undo' | 'redo' | 'hit_test' | 'move_vertical'>;

export interface ImageChange {
  width?: number;
  height?: number;
  dx?: number;
  dy?: number;
}

export interface InputHost {
  root: HTMLElement;
  labels: EditorLabels;
  session(): InputSession | null;
  registry(): ParagraphRegistry;
  zoom(): number;
  measure: MeasureFunction;
  /** The document changed: the host lays it out again, at once or at the next frame. */
  documentChanged(): void;
  /** Whether a layout of the changed document waits for its frame (overlays are drawn then). */
  renderPending?(): boolean;
  /** Lays out now what waits for the next frame, before the layout is asked about positions. */
  settle?(): void;
  selectionChanged(selection: EditorSelection | null): void;
  hint(text: string): void;
  imageSelected(picture: PictureRef | null): void;
  imageEdited(picture: PictureRef, change: ImageChange): void;
  imageDeleted(picture: PictureRef): void;
  readOnly(): boolean;
}

export type EditKind = 'type' | 'enter' | 'delete' | 'join' | 'cut' | 'paste';

export interface InputController {
  readonly textarea: HTMLTextAreaElement;
  readonly headerFooterMode: boolean;
  beginRender(): void;
  attachPage(pageNumber: number, card: PageCard): void;
  endRender(): void;
  selection(): EditorSelection | null;
  focus(): void;
  readOnlyChanged(): void;
  clear(): void;
  selectedImage(): PictureRef | null;
  selectImage(picture: PictureRef | null): void;
  /** Forgets the selected picture without redrawing or taking the focus. */
  dropImageSelection(): void;
  select(anchor: CaretPosition, focus?: CaretPosition): void;
  /** Redraws the overlays (and sends the selection), scrolling the caret into view when asked. */
  redraw(reveal?: boolean): void;
  undo(): void;
  redo(): void;
  destroy(): void;
}

interface PictureDrag {
  kind: 'move' | 'resize';
  handle: HandleDirection | null;
  start: Box;
  pointer: { x: number; y: number };
  box: Box;
  frame: HTMLElement;
  zoom: number;
  ratio: number;
  moved: boolean;
}

type PictureItem = ImageItem | ShapeItem;

export function isMacPlatform(): boolean {
  const platform = typeof navigator !== 'undefined' ? navigator.platform || navigator.userAgent || '' : '';
  return /Mac|iPhone|iPad/.test(platform);
}

function parseJson<T>(text: string): T | null {
  try {
    return (JSON.parse(text) ?? null) as T | null;
  } catch {
    return null;
  }
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function isPictureItem(item: DisplayItem): item is PictureItem {
  return (
    (item.type === 'image' || item.type === 'shape') &&
    typeof item.paragraph_index === 'number' &&
    typeof item.image_index === 'number'
  );
}

function contains(box: Box, x: number, y: number): boolean {
  return x >= box.x && x <= box.x + box.width && y >= box.y && y <= box.y + box.height;
}

/** Whether the point lies on a line of text of the page (a background picture lets it through). */
function onTextLine(items: readonly DisplayItem[], x: number, y: number): boolean {
  return items.some((item) => {
    if (item.type !== 'text' || !item.line || !(item.text ?? '').trim()) return false;
    const top = item.line.top ?? item.y;
    const left = item.line.left ?? item.x;
    const right = item.line.right ?? left;
    return x >= left && x <= right && y >= top && y <= top + (item.height ?? 0);
  });
}

/** The picture under a point, topmost first; a text box's interior gives none. */
export function pictureAt(items: readonly DisplayItem[], x: number, y: number): PictureItem | null {
  for (let i = items.length - 1; i >= 0; i--) {
    const item = items[i]!;
    if (!isPictureItem(item) || !contains(item, x, y)) continue;
    if (item.type === 'shape' && item.editable_text) {
      const edge = Math.min(IMAGE_HANDLE_INSET, item.width / 4, item.height / 4);
      const inside = x > item.x + edge && x < item.x + item.width - edge && y > item.y + edge && y < item.y + item.height - edge;
      if (inside) return null;
      return item;
    }
    if (item.is_background && onTextLine(items, x, y)) continue;
    return item;
  }
  return null;
}

export function createInputController(host: InputHost): InputController {
  const mac = isMacPlatform();
  let anchor: CaretPosition | null = null;
  let focusPos: CaretPosition | null = null;
  let goalX: number | null = null;
  let mouseSelecting = false;
  let composing = false;
  let compositionJustEnded = false;
  let lastEdit: { kind: EditKind; caret: CaretPosition; time: number } | null = null;
  let picture: (PictureRef & { anchored: boolean }) | null = null;
  let drag: PictureDrag | null = null;
  const pages = new Map<number, PageCard>();
  const attached = new WeakSet<HTMLCanvasElement>();
  let hfMode = false;
  let hfPage: number | null = null;
  let savedBodyCaret: CaretPosition | null = null;

  const textarea = document.createElement('textarea');
  textarea.className = 'canvas-editor-input';
  for (const name of ['autocomplete', 'autocorrect', 'autocapitalize']) textarea.setAttribute(name, 'off');
  textarea.setAttribute('spellcheck', 'false');
  textarea.setAttribute('aria-label', host.labels.editor);
  textarea.readOnly = host.readOnly();
  host.root.append(textarea);

  const registry = () => host.registry();
  const entry = (paragraph: number) => registry().byIndex.get(paragraph);
  const containerOf = (paragraph: number) => entry(paragraph)?.container;
  const pageHint = (paragraph: number) => (hfMode && isHeaderFooterParagraph(paragraph) ? hfPage : null);
  const hasFocus = () => typeof document !== 'undefined' && document.activeElement === textarea;

  function selection(): EditorSelection | null {
    if (!anchor || !focusPos) return null;
    const anchorFirst = comparePositions(anchor, focusPos) <= 0;
    return {
      anchor: { ...anchor },
      focus: { ...focusPos },
      start: { ...(anchorFirst ? anchor : focusPos) },
      end: { ...(anchorFirst ? focusPos : anchor) },
      collapsed: samePosition(anchor, focusPos),
    };
  }

  function selectionJson(): string | null {
    return anchor && focusPos ? JSON.stringify({ anchor, focus: focusPos }) : null;
  }

  function setCaret(position: CaretPosition, extend = false): void {
    if (!extend || !anchor) anchor = { ...position };
    focusPos = { ...position };
  }

  function textBoxOf(paragraph: number): { paragraph: number; image: number } | null {
    const container = containerOf(paragraph);
    if (!container?.startsWith('tb:')) return null;
    const [, owner, position] = container.split(':');
    return { paragraph: Number(owner), image: Number(position) };
  }

  function redraw(reveal = false): void {
    // The render at the next frame redraws (and reveals the caret) against the new layout.
    if (host.renderPending?.()) return;
    const session = host.session();
    if (session) {
      try {
        redrawOverlays(
          {
            session,
            root: host.root,
            pages,
            zoom: host.zoom(),
            selection: anchor && focusPos ? { anchor, focus: focusPos } : null,
            selectedPicture: picture ? { paragraph: picture.paragraph, image: picture.index } : null,
            pageHint: focusPos ? pageHint(focusPos.paragraph) : null,
            headerFooterMode: hfMode,
            textBox: focusPos ? textBoxOf(focusPos.paragraph) : null,
            labels: host.labels,
            textarea,
            drawPictureFrame: (card, item) => drawFrame(card, item),
          },
          reveal,
        );
        if (!hasFocus()) for (const card of pages.values()) card.overlay.classList.add('inactive');
      } catch (error) {
        console.error('docx-editor: overlay redraw failed', error);
      }
    }
    host.selectionChanged(selection());
  }

  function drawFrame(card: PageCard, item: PictureItem): HTMLElement {
    const zoom = host.zoom();
    const anchored = item.anchored === true;
    const frame = buildFrame(item, zoom, anchored, (event, handle) => startDrag(event, frame, item, handle, zoom));
    if (drag) frame.classList.add('dragging');
    card.overlay.append(frame);
    return frame;
  }

  // ---- editing ----

  function edit(kind: EditKind, text: string, range?: [CaretPosition, CaretPosition]): boolean {
    const session = host.session();
    const current = selection();
    if (!session || !current || host.readOnly()) return false;
    const [start, end] = range ?? [current.start, current.end];
    const now = Date.now();
    const merge =
      lastEdit !== null &&
      lastEdit.kind === kind &&
      now - lastEdit.time < TYPING_MERGE_MS &&
      (samePosition(lastEdit.caret, start) || samePosition(lastEdit.caret, end)) &&
      (kind === 'delete' || (kind === 'type' && !/\s/u.test(text)));
    let caret: CaretPosition | null;
    try {
      caret = parseJson<CaretPosition>(
        session.edit(start.paragraph, start.offset, end.paragraph, end.offset, text, selectionJson(), merge),
      );
    } catch (error) {
      console.error('Edit failed:', error);
      host.hint(errorText(error));
      return false;
    }
    if (!caret || typeof caret.paragraph !== 'number') caret = { ...start };
    setCaret(caret);
    goalX = null;
    lastEdit = { kind, caret: { ...caret }, time: now };
    host.documentChanged();
    return true;
  }

  function insert(kind: EditKind, text: string): void {
    if (!text || !focusPos) return;
    edit(kind, text);
  }

  /** Backspace (-1) or Delete (1): a selection is cut, else a character or word goes, else
   * the paragraphs join (same container) or the caret crosses into the neighbour. */
  function deleteKey(direction: -1 | 1, word: boolean): void {
    const current = selection();
    if (!current) return;
    if (!current.collapsed) {
      edit('cut', '');
      return;
    }
    const { paragraph, offset } = current.focus;
    const chars = codePoints(entry(paragraph)?.text);
    const at = Math.min(offset, chars.length);
    const here = (value: number) => ({ paragraph, offset: value });
    if (direction < 0 ? at > 0 : at < chars.length) {
      const other = direction < 0 ? (word ? wordStartBefore(chars, at) : at - 1) : word ? wordEndAfter(chars, at) : at + 1;
      edit('delete', '', direction < 0 ? [here(other), here(at)] : [here(at), here(other)]);
      return;
    }
    const neighbour = neighbourInFlow(registry(), paragraph, direction);
    if (!neighbour) return;
    const edge = { paragraph: neighbour.index, offset: direction < 0 ? paragraphLength(neighbour) : 0 };
    if (neighbour.container !== containerOf(paragraph)) setCaret(edge);
    else edit('join', '', direction < 0 ? [edge, here(0)] : [here(at), edge]);
  }

  function undoOrRedo(which: 'undo' | 'redo'): void {
    const session = host.session();
    if (!session || host.readOnly()) return;
    const result = parseJson<{ done?: boolean; selection?: string | null }>(session[which]());
    if (!result?.done) {
      host.hint(which === 'undo' ? host.labels.nothingToUndo : host.labels.nothingToRedo);
      return;
    }
    const stored = typeof result.selection === 'string' ? parseJson<unknown>(result.selection) : null;
    if (isPosition(stored)) setCaret(stored);
    else if (stored && typeof stored === 'object') {
      const { anchor: a, focus: f } = stored as { anchor?: unknown; focus?: unknown };
      if (isPosition(a) && isPosition(f)) {
        anchor = { paragraph: a.paragraph, offset: a.offset };
        focusPos = { paragraph: f.paragraph, offset: f.offset };
      }
    }
    lastEdit = null;
    goalX = null;
    host.documentChanged();
  }

  // ---- caret moves ----

  function caretBox(position: CaretPosition): { x: number; line_start: number; line_end: number } | null {
    host.settle?.();
    const session = host.session();
    if (!session) return null;
    return parseJson(session.caret_box(position.paragraph, position.offset, host.measure, pageHint(position.paragraph)));
  }

  function moveHorizontal(direction: -1 | 1, event: KeyboardEvent, lineMod: boolean, wordMod: boolean): void {
    const current = selection()!;
    goalX = null;
    if (lineMod) {
      const box = caretBox(current.focus);
      if (box) setCaret({ paragraph: current.focus.paragraph, offset: direction < 0 ? box.line_start : box.line_end }, event.shiftKey);
      return;
    }
    if (!current.collapsed && !event.shiftKey) {
      setCaret(direction < 0 ? current.start : current.end);
      return;
    }
    setCaret(stepPosition(registry(), current.focus, direction, wordMod), event.shiftKey);
  }

  function moveVertical(direction: -1 | 1, event: KeyboardEvent, lineMod: boolean): void {
    const focus = focusPos!;
    if (lineMod) {
      const bounds = flowBounds(registry(), focus.paragraph);
      if (bounds) {
        const target =
          direction < 0 ? { paragraph: bounds.first.index, offset: 0 } : { paragraph: bounds.last.index, offset: paragraphLength(bounds.last) };
        setCaret(target, event.shiftKey);
      }
      return;
    }
    host.settle?.();
    const session = host.session()!;
    if (goalX === null) goalX = caretBox(focus)?.x ?? 0;
    const moved = parseJson<CaretPosition>(
      session.move_vertical(focus.paragraph, focus.offset, direction, goalX, host.measure, pageHint(focus.paragraph)),
    );
    const target = moved ?? { paragraph: focus.paragraph, offset: direction < 0 ? 0 : paragraphLength(entry(focus.paragraph)) };
    setCaret(target, event.shiftKey);
  }

  function lineEdge(direction: -1 | 1, event: KeyboardEvent): void {
    goalX = null;
    const box = caretBox(focusPos!);
    if (box) setCaret({ paragraph: focusPos!.paragraph, offset: direction < 0 ? box.line_start : box.line_end }, event.shiftKey);
  }

  /** Tab in a table cell: the whole first paragraph of the next (or previous) cell. */
  function tabToCell(backwards: boolean): boolean {
    const container = containerOf(focusPos!.paragraph) ?? '';
    const table = container.split(':')[0];
    const cells = new Map<string, number>();
    for (const item of registry().list) {
      if (item.container.startsWith(`${table}:`) && !cells.has(item.container)) cells.set(item.container, item.index);
    }
    const order = [...cells.entries()].sort((a, b) => a[1] - b[1]);
    const here = order.findIndex(([name]) => name === container);
    const target = order[here + (backwards ? -1 : 1)];
    if (here < 0 || !target) return false;
    const first = entry(target[1]);
    anchor = { paragraph: target[1], offset: 0 };
    focusPos = { paragraph: target[1], offset: paragraphLength(first) };
    return true;
  }

  function isTableContainer(container: string | undefined): boolean {
    return (
      container !== undefined &&
      container !== 'body' &&
      !container.startsWith('tb:') &&
      !container.startsWith('hf:') &&
      !container.startsWith('note:')
    );
  }

  function enterHeaderFooter(page: number, position: CaretPosition): void {
    const container = focusPos ? containerOf(focusPos.paragraph) : undefined;
    if (focusPos && container !== undefined && flowOf(container) === 'main') savedBodyCaret = { ...focusPos };
    hfMode = true;
    hfPage = page;
    setCaret(position);
  }

  function leaveHeaderFooter(restore: boolean): void {
    hfMode = false;
    hfPage = null;
    if (!restore) return;
    const firstBody = registry().list.find((item) => item.container === 'body');
    const back = savedBodyCaret ?? (firstBody ? { paragraph: firstBody.index, offset: 0 } : null);
    if (back) setCaret(back);
    else anchor = focusPos = null;
  }

  // ---- keys ----

  function pictureKey(event: KeyboardEvent): 'handled' | 'continue' {
    const selected = picture!;
    const mod = event.metaKey || event.ctrlKey;
    const arrows: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (event.key === 'Delete' || event.key === 'Backspace') {
      if (host.readOnly()) return 'handled';
      picture = null;
      host.imageSelected(null);
      host.imageDeleted({ paragraph: selected.paragraph, index: selected.index });
      return 'handled';
    }
    if (event.key === 'Escape') {
      picture = null;
      host.imageSelected(null);
      redraw();
      return 'handled';
    }
    const arrow = arrows[event.key];
    if (arrow && selected.anchored) {
      if (!host.readOnly()) {
        const step = event.shiftKey ? 10 : 1;
        host.imageEdited({ paragraph: selected.paragraph, index: selected.index }, { dx: arrow[0] * step, dy: arrow[1] * step });
      }
      return 'handled';
    }
    if (mod) return 'continue';
    picture = null;
    host.imageSelected(null);
    redraw();
    return 'continue';
  }

  function onKeyDown(event: KeyboardEvent): void {
    if (!host.session()) return;
    if (composing || event.isComposing || event.keyCode === IME_KEY_CODE || compositionJustEnded) return;
    if (picture) {
      if (pictureKey(event) === 'handled') {
        event.preventDefault();
        event.stopPropagation();
        lastEdit = null;
        return;
      }
    }
    if (!focusPos) return;
    const mod = event.metaKey || event.ctrlKey;
    const wordMod = mac ? event.altKey : event.ctrlKey;
    const lineMod = mac && event.metaKey;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    let editKey = false;
    switch (key) {
      case 'ArrowLeft':
      case 'ArrowRight':
        moveHorizontal(key === 'ArrowLeft' ? -1 : 1, event, lineMod, wordMod);
        break;
      case 'ArrowUp':
      case 'ArrowDown':
        moveVertical(key === 'ArrowUp' ? -1 : 1, event, lineMod);
        break;
      case 'Home':
      case 'End':
        lineEdge(key === 'Home' ? -1 : 1, event);
        break;
      case 'Backspace':
        editKey = true;
        deleteKey(-1, wordMod);
        break;
      case 'Delete':
        editKey = true;
        deleteKey(1, wordMod);
        break;
      case 'Enter':
        editKey = true;
        edit('enter', event.shiftKey ? SOFT_BREAK : '\n');
        break;
      case 'Tab':
        if (isTableContainer(containerOf(focusPos.paragraph))) {
          tabToCell(event.shiftKey);
        } else {
          editKey = true;
          edit('type', '\t');
        }
        break;
      case 'Escape':
        if (hfMode) leaveHeaderFooter(true);
        else {
          anchor = focusPos = null;
          textarea.blur();
        }
        break;
      case 'a':
        if (!mod) return;
        {
          const bounds = flowBounds(registry(), focusPos.paragraph);
          if (bounds) {
            anchor = { paragraph: bounds.first.index, offset: 0 };
            focusPos = { paragraph: bounds.last.index, offset: paragraphLength(bounds.last) };
          }
        }
        break;
      case 'z':
        if (!mod) return;
        editKey = true;
        undoOrRedo(event.shiftKey ? 'redo' : 'undo');
        break;
      case 'y':
        if (!mod || mac) return;
        editKey = true;
        undoOrRedo('redo');
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (!editKey) lastEdit = null;
    redraw(true);
  }

  // ---- text input and clipboard ----

  function takeInput(): void {
    const text = textarea.value;
    textarea.value = '';
    if (text && focusPos) insert('type', text);
  }

  function onInput(event: Event): void {
    if (composing || (event as InputEvent).isComposing) return;
    takeInput();
  }

  // A typed character goes to the engine before the text area takes it: the text area's
  // own editing would lay the page out for nothing at every key.
  function onBeforeInput(event: InputEvent): void {
    if (composing || event.isComposing || event.inputType !== 'insertText' || !event.cancelable) return;
    if (!event.data || textarea.value || !focusPos) return;
    event.preventDefault();
    insert('type', event.data);
  }

  function onCompositionStart(): void {
    composing = true;
  }

  function onCompositionEnd(): void {
    composing = false;
    // WebKit delivers the key that committed the composition (Enter, keyCode 229) after
    // compositionend, in the same task: it belongs to the input method, not the editor.
    compositionJustEnded = true;
    setTimeout(() => {
      compositionJustEnded = false;
    }, 0);
    takeInput();
  }

  function onCopy(event: ClipboardEvent, cut: boolean): void {
    const current = selection();
    if (!current || current.collapsed) return;
    event.preventDefault();
    event.clipboardData?.setData('text/plain', selectedText(registry(), current.start, current.end));
    if (cut) edit('cut', '');
  }

  function onPaste(event: ClipboardEvent): void {
    event.preventDefault();
    const text = normaliseLineEnds(event.clipboardData?.getData('text/plain') ?? '');
    if (text && focusPos) edit('paste', text);
  }

  function onFocus(): void {
    for (const card of pages.values()) card.overlay.classList.remove('inactive');
  }

  function onBlur(): void {
    for (const card of pages.values()) card.overlay.classList.add('inactive');
  }

  function focusTextarea(): void {
    try {
      textarea.focus({ preventScroll: true });
    } catch {
      textarea.focus();
    }
  }

  // ---- pointer ----

  function pagePoint(canvas: HTMLCanvasElement, event: MouseEvent): { x: number; y: number } {
    const rect = canvas.getBoundingClientRect();
    const zoom = host.zoom();
    return {
      x: (event.clientX - rect.left - canvas.clientLeft) / zoom,
      y: (event.clientY - rect.top - canvas.clientTop) / zoom,
    };
  }

  function hitTest(page: number, x: number, y: number, headerFooter: boolean): CaretPosition | null {
    host.settle?.();
    const session = host.session();
    if (!session) return null;
    return parseJson<CaretPosition>(session.hit_test(page, x, y, host.measure, headerFooter));
  }

  function onCanvasPress(pageNumber: number, event: MouseEvent): void {
    if (event.button !== 0 || !host.session()) return;
    host.settle?.();
    const card = pages.get(pageNumber);
    if (!card) return;
    const { x, y } = pagePoint(card.canvas, event);
    if (!host.readOnly()) {
      const found = pictureAt(card.page.items, x, y);
      if (found) {
        event.preventDefault();
        const ref = { paragraph: found.paragraph_index!, index: found.image_index! };
        picture = { ...ref, anchored: found.anchored === true };
        if (!focusPos) setCaret({ paragraph: ref.paragraph, offset: 0 });
        lastEdit = null;
        focusTextarea();
        host.imageSelected(ref);
        redraw();
        if (found.anchored) {
          const frame = card.overlay.querySelector<HTMLElement>('.canvas-image-frame');
          if (frame) startDrag(event, frame, found, null, host.zoom());
        }
        return;
      }
    }
    if (picture) {
      picture = null;
      host.imageSelected(null);
    }
    const clicks = event.detail || 1;
    let position: CaretPosition | null = null;
    if (hfMode || clicks === 2) {
      const found = hitTest(pageNumber, x, y, true);
      if (found && !hfMode) {
        event.preventDefault();
        enterHeaderFooter(pageNumber, found);
        afterPress();
        return;
      }
      if (found) {
        hfPage = pageNumber;
        position = found;
      } else if (hfMode) {
        leaveHeaderFooter(false);
      }
    }
    position ??= hitTest(pageNumber, x, y, false);
    if (!position) return;
    event.preventDefault();
    if (clicks === 2) {
      const chars = codePoints(entry(position.paragraph)?.text);
      const word = wordAt(chars, position.offset);
      if (word) {
        anchor = { paragraph: position.paragraph, offset: word.start };
        focusPos = { paragraph: position.paragraph, offset: word.end };
      } else setCaret(position);
    } else if (clicks >= 3) {
      anchor = { paragraph: position.paragraph, offset: 0 };
      focusPos = { paragraph: position.paragraph, offset: paragraphLength(entry(position.paragraph)) };
    } else {
      setCaret(position, event.shiftKey);
      mouseSelecting = true;
    }
    afterPress();
  }

  function afterPress(): void {
    goalX = null;
    lastEdit = null;
    focusTextarea();
    redraw();
  }

  function startDrag(event: MouseEvent, frame: HTMLElement, item: PictureItem, handle: HandleDirection | null, zoom: number): void {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const anchored = item.anchored === true;
    if (!handle && !anchored) {
      focusTextarea();
      return;
    }
    const start = { x: item.x, y: item.y, width: item.width, height: item.height };
    drag = {
      kind: handle ? 'resize' : 'move',
      handle,
      start,
      pointer: { x: event.clientX, y: event.clientY },
      box: { ...start },
      frame,
      zoom,
      ratio: start.width > 0 ? start.height / start.width : 1,
      moved: false,
    };
    frame.classList.add('dragging');
  }

  function endDrag(): void {
    const finished = drag;
    drag = null;
    if (!finished) return;
    finished.frame.classList.remove('dragging');
    if (!finished.moved || !picture) {
      redraw();
      return;
    }
    const change = dragChange(finished, finished.box, picture.anchored);
    if (Object.keys(change).length === 0) {
      redraw();
      return;
    }
    host.imageEdited({ paragraph: picture.paragraph, index: picture.index }, change);
  }

  function onDocumentMove(event: MouseEvent): void {
    if (drag) {
      if ((event.buttons & 1) === 0) {
        endDrag();
        return;
      }
      const dx = (event.clientX - drag.pointer.x) / drag.zoom;
      const dy = (event.clientY - drag.pointer.y) / drag.zoom;
      if (Math.abs(dx) + Math.abs(dy) > 1) drag.moved = true;
      drag.box = draggedBox(drag, dx, dy, event.shiftKey);
      placeBox(drag.frame, drag.box, drag.zoom);
      return;
    }
    if (!mouseSelecting || !anchor) return;
    if ((event.buttons & 1) === 0) {
      mouseSelecting = false;
      return;
    }
    const under =
      typeof document.elementFromPoint === 'function' ? document.elementFromPoint(event.clientX, event.clientY) : (event.target as Element | null);
    const card = [...pages.entries()].find(([, item]) => item.canvas === under);
    if (!card) return;
    const { x, y } = pagePoint(card[1].canvas, event);
    const position = hitTest(card[0], x, y, hfMode);
    if (!position || flowOf(containerOf(position.paragraph)) !== flowOf(containerOf(anchor.paragraph))) return;
    if (focusPos && samePosition(position, focusPos)) return;
    focusPos = position;
    redraw();
  }

  function onDocumentUp(): void {
    mouseSelecting = false;
    if (drag) endDrag();
  }

  textarea.addEventListener('keydown', onKeyDown);
  textarea.addEventListener('beforeinput', onBeforeInput);
  textarea.addEventListener('input', onInput);
  textarea.addEventListener('compositionstart', onCompositionStart);
  textarea.addEventListener('compositionend', onCompositionEnd);
  textarea.addEventListener('copy', (event) => onCopy(event, false));
  textarea.addEventListener('cut', (event) => onCopy(event, true));
  textarea.addEventListener('paste', onPaste);
  textarea.addEventListener('focus', onFocus);
  textarea.addEventListener('blur', onBlur);
  document.addEventListener('mousemove', onDocumentMove);
  document.addEventListener('mouseup', onDocumentUp);

  function clampEnd(position: CaretPosition, last: number): CaretPosition {
    const reg = registry();
    const paragraph = reg.byIndex.has(position.paragraph) ? position.paragraph : Math.min(position.paragraph, last);
    return { paragraph, offset: Math.max(0, Math.min(position.offset, paragraphLength(reg.byIndex.get(paragraph)))) };
  }

  return {
    textarea,
    get headerFooterMode() {
      return hfMode;
    },
    beginRender() {
      pages.clear();
    },
    attachPage(pageNumber, card) {
      pages.set(pageNumber, card);
      if (attached.has(card.canvas)) return;
      attached.add(card.canvas);
      card.element.style.position ||= 'relative';
      if (!hasFocus()) card.overlay.classList.add('inactive');
      card.canvas.addEventListener('mousedown', (event) => onCanvasPress(pageNumber, event));
    },
    endRender() {
      // Without a selection there is nothing to clamp; a new document's element list is
      // then not read before its first pages are on screen.
      if (anchor || focusPos) {
        const main = registry().list.filter((item) => flowOf(item.container) === 'main');
        const last = main.length > 0 ? main[main.length - 1]!.index : 0;
        if (anchor) anchor = clampEnd(anchor, last);
        if (focusPos) focusPos = clampEnd(focusPos, last);
      }
      redraw(true);
    },
    selection,
    focus() {
      if (!focusPos) {
        const first = registry().list.find((item) => flowOf(item.container) === 'main') ?? registry().list[0];
        if (first) setCaret({ paragraph: first.index, offset: 0 });
      }
      redraw(true);
      focusTextarea();
    },
    readOnlyChanged() {
      textarea.readOnly = host.readOnly();
      if (host.readOnly() && picture) {
        picture = null;
        host.imageSelected(null);
      }
      lastEdit = null;
      redraw();
    },
    clear() {
      anchor = focusPos = null;
      hfMode = false;
      hfPage = null;
      savedBodyCaret = null;
      if (picture) {
        picture = null;
        host.imageSelected(null);
      }
      redraw();
    },
    selectedImage() {
      return picture ? { paragraph: picture.paragraph, index: picture.index } : null;
    },
    selectImage(ref) {
      if (ref) {
        let anchored = false;
        for (const card of pages.values()) {
          const item = card.page.items.find(
            (candidate) => isPictureItem(candidate) && candidate.paragraph_index === ref.paragraph && candidate.image_index === ref.index,
          );
          if (item) anchored = (item as PictureItem).anchored === true;
        }
        picture = { paragraph: ref.paragraph, index: ref.index, anchored };
      } else {
        picture = null;
      }
      host.imageSelected(ref ? { paragraph: ref.paragraph, index: ref.index } : null);
      redraw(true);
      focusTextarea();
    },
    dropImageSelection() {
      if (!picture) return;
      picture = null;
      host.imageSelected(null);
    },
    select(start, end = start) {
      anchor = { paragraph: start.paragraph, offset: start.offset };
      focusPos = { paragraph: end.paragraph, offset: end.offset };
      if (isHeaderFooterParagraph(end.paragraph)) {
        hfMode = true;
        hfPage = null;
      } else if (flowOf(containerOf(end.paragraph)) === 'main' || end.paragraph >= FOOTNOTE_PARAGRAPH_BASE) {
        hfMode = false;
        hfPage = null;
      }
      goalX = null;
      lastEdit = null;
    },
    redraw,
    undo: () => undoOrRedo('undo'),
    redo: () => undoOrRedo('redo'),
    destroy() {
      document.removeEventListener('mousemove', onDocumentMove);
      document.removeEventListener('mouseup', onDocumentUp);
      textarea.remove();
      pages.clear();
    },
  };
}

function isPosition(value: unknown): value is CaretPosition {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as CaretPosition).paragraph === 'number' &&
    typeof (value as CaretPosition).offset === 'number'
  );
}

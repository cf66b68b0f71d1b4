// An in-memory stand-in for DocxSession in editor tests: a small document of paragraphs
// (body, table cells, text boxes, header/footer) with a fixed geometry (one line per
// paragraph, 20 px high, 10 px per character), real edits with an undo history that joins
// merged typing, and a record of every call. `respond` replaces any method's answer.
import type { RunInfo } from '../model';

export const TB_BASE = 16777216;
export const HF_BASE = 33554432;
export const LINE_HEIGHT = 20;
export const CHAR_WIDTH = 10;
export const BODY_TOP = 100;
export const FOOTER_TOP = 1000;

export interface FakeParagraph {
  /** "body", a cell "table:row:column", or "tb" / "hf" (kept apart from the main flow). */
  container: string;
  runs: RunInfo[];
  align?: string;
  outline_level?: number | null;
  style?: string;
}

export interface FakeImage {
  paragraph: number;
  index: number;
  anchored?: boolean;
  width?: number;
  height?: number;
  h_relative?: string;
  h_offset?: number;
  h_align?: string | null;
  v_relative?: string;
  v_offset?: number;
  v_align?: string | null;
  bounds?: { page: number; x: number; y: number; width: number; height: number } | null;
  text_box?: boolean;
}

interface State {
  main: FakeParagraph[];
  textBox: FakeParagraph[];
  headerFooter: FakeParagraph[];
}

type Call = { name: string; args: unknown[] };

const clone = (state: State): State => JSON.parse(JSON.stringify(state)) as State;

export function para(text: string, container = 'body', run: Partial<RunInfo> = {}): FakeParagraph {
  return { container, runs: [{ text, bold: false, italic: false, underline: false, color: '', ...run }] };
}

function textOf(paragraph: FakeParagraph): string {
  return paragraph.runs.map((run) => run.text).join('');
}

function chars(paragraph: FakeParagraph): string[] {
  return Array.from(textOf(paragraph));
}

export class FakeSession {
  static created: FakeSession[] = [];
  /** The document every new session starts from (tests set it before opening). */
  static template: { main: FakeParagraph[]; textBox?: FakeParagraph[]; headerFooter?: FakeParagraph[]; images?: FakeImage[] } = {
    main: [para('Hola mundo')],
  };

  state: State;
  images: FakeImage[];
  calls: Call[] = [];
  respond: Record<string, (...args: never[]) => unknown> = {};
  live = true;
  bytes: Uint8Array;
  private undoStack: Array<{ state: State; selection: string | null }> = [];
  private redoStack: Array<{ state: State; selection: string | null }> = [];
  private pending = false;
  private changesGeneration = 0;
  private reportedElements = '';
  private reportedHeaderFooter = '';

  constructor(bytes: Uint8Array = new Uint8Array(0)) {
    if (bytes.length > 0 && bytes[0] !== 0x50) throw 'El archivo no es un paquete .docx válido.';
    this.bytes = bytes;
    const template = FakeSession.template;
    this.state = clone({ main: template.main, textBox: template.textBox ?? [], headerFooter: template.headerFooter ?? [] });
    this.images = JSON.parse(JSON.stringify(template.images ?? [])) as FakeImage[];
    FakeSession.created.push(this);
  }

  static new_sample(): FakeSession {
    return new FakeSession();
  }

  static new_blank(pageSize?: string | null): FakeSession {
    const session = new FakeSession();
    session.state = { main: [para('')], textBox: [], headerFooter: [] };
    session.images = [];
    session.calls.push({ name: 'new_blank', args: [pageSize] });
    return session;
  }

  /** Records the call and gives the scripted answer when there is one. */
  private hook(name: string, args: unknown[]): { answered: boolean; value?: unknown } {
    this.calls.push({ name, args });
    const scripted = this.respond[name] as ((...values: unknown[]) => unknown) | undefined;
    return scripted ? { answered: true, value: scripted(...args) } : { answered: false };
  }

  callsOf(name: string): unknown[][] {
    return this.calls.filter((call) => call.name === name).map((call) => call.args);
  }

  paragraph(index: number): FakeParagraph | undefined {
    if (index >= HF_BASE) return this.state.headerFooter[index - HF_BASE];
    if (index >= TB_BASE) return this.state.textBox[index - TB_BASE];
    return this.state.main[index];
  }

  texts(): string[] {
    return this.state.main.map(textOf);
  }

  free(): void {
    this.calls.push({ name: 'free', args: [] });
    this.live = false;
  }

  private beginStep(selection: string | null, merge = false): void {
    if (merge && this.pending) return;
    this.undoStack.push({ state: clone(this.state), selection });
    this.redoStack = [];
    this.pending = true;
  }

  // ---- model ----

  get_document_elements_json(): string {
    this.calls.push({ name: 'get_document_elements_json', args: [] });
    const elements: unknown[] = [];
    let table: { id: number; rich_rows: Array<{ cells: Array<{ paragraphs: unknown[] }> }> } | null = null;
    let tableCount = 0;
    this.state.main.forEach((paragraph, index) => {
      const info = this.info(paragraph, index);
      if (paragraph.container === 'body') {
        table = null;
        elements.push({ type: 'paragraph', ...info });
        return;
      }
      const [id, row, column] = paragraph.container.split(':').map(Number) as [number, number, number];
      if (!table || table.id !== id) {
        table = { id, rich_rows: [] };
        elements.push({ type: 'table', index: tableCount++, rich_rows: table.rich_rows });
      }
      while (table.rich_rows.length <= row) table.rich_rows.push({ cells: [] });
      const cells = table.rich_rows[row]!.cells;
      while (cells.length <= column) cells.push({ paragraphs: [] });
      cells[column]!.paragraphs.push(info);
    });
    return JSON.stringify(elements);
  }

  private info(paragraph: FakeParagraph, index: number): Record<string, unknown> {
    const images = this.images
      .filter((image) => image.paragraph === index)
      .map((image) => ({
        width: image.width ?? 100,
        height: image.height ?? 50,
        anchored: image.anchored ?? false,
        text_box: image.text_box
          ? { paragraphs: this.state.textBox.map((inner, position) => this.info(inner, TB_BASE + position)) }
          : null,
      }));
    return {
      index,
      text: textOf(paragraph),
      style: paragraph.style ?? 'Normal',
      outline_level: paragraph.outline_level ?? null,
      align: paragraph.align ?? 'left',
      color: '',
      runs: paragraph.runs,
      images,
    };
  }

  header_footer_paragraphs_json(): string {
    this.calls.push({ name: 'header_footer_paragraphs_json', args: [] });
    return JSON.stringify(
      this.state.headerFooter.map((paragraph, position) => ({ ...this.info(paragraph, HF_BASE + position), part_slot: 0 })),
    );
  }

  // The whole list under a new generation when anything changed since the caller's one,
  // else nothing.
  document_elements_changes_json(since?: number | null, sinceInfo?: number | null): string {
    const elements = this.get_document_elements_json();
    const headerFooter = this.header_footer_paragraphs_json();
    const same = since === this.changesGeneration && elements === this.reportedElements;
    const sameInfo = sinceInfo === this.changesGeneration && headerFooter === this.reportedHeaderFooter;
    if (!same || !sameInfo) this.changesGeneration += 1;
    this.reportedElements = elements;
    this.reportedHeaderFooter = headerFooter;
    const count = (JSON.parse(elements) as unknown[]).length;
    return JSON.stringify({
      generation: this.changesGeneration,
      info_generation: this.changesGeneration,
      full: !same,
      first: same ? count : 0,
      removed: 0,
      elements: same ? [] : JSON.parse(elements),
      paragraph_shift: 0,
      text_box_shift: 0,
      table_shift: 0,
      header_footer: sameInfo && same ? null : JSON.parse(headerFooter),
    });
  }

  // ---- layout and geometry ----

  private top(index: number): number | null {
    if (index >= HF_BASE) return this.state.headerFooter[index - HF_BASE] ? FOOTER_TOP + (index - HF_BASE) * LINE_HEIGHT : null;
    if (index >= TB_BASE) return this.state.textBox[index - TB_BASE] ? 600 + (index - TB_BASE) * LINE_HEIGHT : null;
    return this.state.main[index] ? BODY_TOP + index * LINE_HEIGHT : null;
  }

  compute_canvas_layout_json(watermark?: string | null, opacity?: number, _measure?: unknown, incremental?: boolean | null): string {
    const hooked = this.hook('compute_canvas_layout_json', [watermark, opacity, incremental]);
    if (hooked.answered) return hooked.value as string;
    const items: unknown[] = [];
    const line = (index: number, paragraph: FakeParagraph) => {
      const top = this.top(index)!;
      items.push({
        type: 'text',
        text: textOf(paragraph),
        x: 0,
        y: top + 15,
        height: LINE_HEIGHT,
        paragraph_index: index,
        line: { start: 0, end: chars(paragraph).length, top, left: 0, right: chars(paragraph).length * CHAR_WIDTH },
      });
    };
    this.state.main.forEach((paragraph, index) => line(index, paragraph));
    this.state.headerFooter.forEach((paragraph, index) => line(HF_BASE + index, paragraph));
    for (const image of this.images) {
      const bounds = image.bounds ?? { page: 1, x: 300, y: 300, width: image.width ?? 100, height: image.height ?? 50 };
      items.push({
        type: image.text_box ? 'shape' : 'image',
        x: bounds.x,
        y: bounds.y,
        width: bounds.width,
        height: bounds.height,
        paragraph_index: image.paragraph,
        image_index: image.index,
        anchored: image.anchored ?? false,
        editable_text: image.text_box ?? false,
      });
    }
    return JSON.stringify({ total_pages: 1, pages: [{ page_number: 1, width: 816, height: 1056, items }] });
  }

  reset_measurements(): void {
    this.calls.push({ name: 'reset_measurements', args: [] });
  }

  caret_box(paragraph: number, offset: number, _measure?: unknown, page?: number | null): string {
    this.calls.push({ name: 'caret_box', args: [paragraph, offset, page] });
    const top = this.top(paragraph);
    if (top === null) return 'null';
    const length = chars(this.paragraph(paragraph)!).length;
    const at = Math.min(offset, length);
    return JSON.stringify({ page: 1, x: at * CHAR_WIDTH, y: top, height: LINE_HEIGHT, line_start: 0, line_end: length });
  }

  hit_test(page: number, x: number, y: number, _measure?: unknown, headerFooter?: boolean | null): string {
    this.calls.push({ name: 'hit_test', args: [page, x, y, headerFooter] });
    const candidates = headerFooter
      ? this.state.headerFooter.map((_, position) => HF_BASE + position)
      : this.state.main.map((_, index) => index);
    let best: number | null = null;
    let bestDy = Infinity;
    for (const index of candidates) {
      const top = this.top(index)!;
      const dy = y < top ? top - y : y > top + LINE_HEIGHT ? y - top - LINE_HEIGHT : 0;
      if (dy < bestDy) {
        best = index;
        bestDy = dy;
      }
    }
    if (best === null || (headerFooter && bestDy >= 24)) return 'null';
    const length = chars(this.paragraph(best)!).length;
    return JSON.stringify({ paragraph: best, offset: Math.max(0, Math.min(length, Math.round(x / CHAR_WIDTH))) });
  }

  move_vertical(paragraph: number, offset: number, direction: number, x: number, _measure?: unknown, page?: number | null): string {
    this.calls.push({ name: 'move_vertical', args: [paragraph, offset, direction, x, page] });
    const target = paragraph + (direction < 0 ? -1 : 1);
    const here = this.paragraph(paragraph);
    const there = this.paragraph(target);
    if (!here || !there || Math.floor(target / TB_BASE) !== Math.floor(paragraph / TB_BASE)) return 'null';
    return JSON.stringify({ paragraph: target, offset: Math.min(chars(there).length, Math.round(x / CHAR_WIDTH)) });
  }

  selection_rects_range(sp: number, so: number, ep: number, eo: number, _measure?: unknown, page?: number | null): string {
    this.calls.push({ name: 'selection_rects_range', args: [sp, so, ep, eo, page] });
    const rects: unknown[] = [];
    for (let index = sp; index <= ep && index - sp < 10000; index++) {
      const top = this.top(index);
      if (top === null) continue;
      const from = index === sp ? so : 0;
      const to = index === ep ? eo : chars(this.paragraph(index)!).length;
      if (to > from) rects.push({ page: 1, x: from * CHAR_WIDTH, y: top, width: (to - from) * CHAR_WIDTH, height: LINE_HEIGHT });
    }
    return JSON.stringify(rects);
  }

  // ---- editing ----

  edit(sp: number, so: number, ep: number, eo: number, value: string, selection: string | null, merge: boolean): string {
    const hooked = this.hook('edit', [sp, so, ep, eo, value, selection, merge]);
    if (hooked.answered) return hooked.value as string;
    const start = this.paragraph(sp);
    const end = this.paragraph(ep);
    if (!start || !end) throw `El párrafo ${start ? ep : sp} no existe.`;
    this.beginStep(selection, merge);
    const list = sp >= HF_BASE ? this.state.headerFooter : sp >= TB_BASE ? this.state.textBox : this.state.main;
    const base = sp >= HF_BASE ? HF_BASE : sp >= TB_BASE ? TB_BASE : 0;
    const before = chars(start).slice(0, so).join('');
    const after = chars(end).slice(eo).join('');
    const lines = value.split('\n');
    const run = start.runs[0] ?? { text: '' };
    const made = lines.map((text, position) => ({
      ...start,
      runs: [{ ...run, text: (position === 0 ? before : '') + text + (position === lines.length - 1 ? after : '') }],
    }));
    list.splice(sp - base, ep - sp + 1, ...made);
    const last = lines[lines.length - 1]!;
    const caretOffset = (lines.length === 1 ? Array.from(before).length : 0) + Array.from(last).length;
    return JSON.stringify({ paragraph: sp + lines.length - 1, offset: caretOffset });
  }

  undo(): string {
    this.calls.push({ name: 'undo', args: [] });
    this.pending = false;
    const step = this.undoStack.pop();
    if (!step) return '{"done":false,"selection":null}';
    this.redoStack.push({ state: clone(this.state), selection: step.selection });
    this.state = step.state;
    return JSON.stringify({ done: true, selection: step.selection });
  }

  redo(): string {
    this.calls.push({ name: 'redo', args: [] });
    this.pending = false;
    const step = this.redoStack.pop();
    if (!step) return '{"done":false,"selection":null}';
    this.undoStack.push({ state: clone(this.state), selection: step.selection });
    this.state = step.state;
    return JSON.stringify({ done: true, selection: step.selection });
  }

  can_undo(): boolean {
    return this.undoStack.length > 0;
  }

  can_redo(): boolean {
    return this.redoStack.length > 0;
  }

  undoDepth(): number {
    return this.undoStack.length;
  }

  export_bytes(): Uint8Array {
    this.calls.push({ name: 'export_bytes', args: [] });
    return new TextEncoder().encode(JSON.stringify(this.texts()));
  }

  get_raw_text(): string {
    return this.texts().join('\n');
  }

  get_stats_json(): string {
    return JSON.stringify({ paragraph_count: this.state.main.filter((p) => p.container === 'body').length, word_count: 2 });
  }

  tables_json(): string {
    const hooked = this.hook('tables_json', []);
    if (hooked.answered) return hooked.value as string;
    const elements = JSON.parse(this.get_document_elements_json()) as Array<{
      type: string;
      index: number;
      rich_rows: Array<{ cells: Array<{ paragraphs: Array<{ index: number }> }> }>;
    }>;
    return JSON.stringify(
      elements
        .filter((element) => element.type === 'table')
        .map((table) => {
          const indices = table.rich_rows.flatMap((row) => row.cells.flatMap((cell) => cell.paragraphs.map((p) => p.index)));
          return {
            index: table.index,
            rows: table.rich_rows.length,
            cols: Math.max(...table.rich_rows.map((row) => row.cells.length)),
            header: [],
            first: Math.min(...indices),
            last: Math.max(...indices),
          };
        }),
    );
  }

  sections_json(): string {
    return '[]';
  }

  list_images(): string {
    const hooked = this.hook('list_images', []);
    if (hooked.answered) return hooked.value as string;
    return JSON.stringify(
      this.images.map((image) => ({
        paragraph: image.paragraph,
        index: image.index,
        width: image.width ?? 100,
        height: image.height ?? 50,
        anchored: image.anchored ?? false,
        behind_text: false,
        wrap: image.anchored ? 'square' : null,
        h_relative: image.h_relative ?? null,
        h_offset: image.h_offset ?? 0,
        h_align: image.h_align ?? null,
        v_relative: image.v_relative ?? null,
        v_offset: image.v_offset ?? 0,
        v_align: image.v_align ?? null,
        bounds: image.bounds ?? { page: 1, x: 300, y: 300, width: image.width ?? 100, height: image.height ?? 50 },
        kind: image.text_box ? 'textbox' : 'picture',
      })),
    );
  }

  update_paragraphs_runs(updates: string): boolean {
    const hooked = this.hook('update_paragraphs_runs', [updates]);
    if (hooked.answered) return hooked.value as boolean;
    this.beginStep(null);
    for (const update of JSON.parse(updates) as Array<{ index: number; runs: RunInfo[]; align: string }>) {
      const paragraph = this.paragraph(update.index);
      if (!paragraph) throw `El párrafo ${update.index} no existe.`;
      paragraph.runs = update.runs;
      paragraph.align = update.align;
    }
    return true;
  }

  insert_paragraphs(paragraph: number, offset: number, paragraphs: string, selection?: string | null): string {
    const hooked = this.hook('insert_paragraphs', [paragraph, offset, paragraphs, selection]);
    if (hooked.answered) return hooked.value as string;
    const list = JSON.parse(paragraphs) as Array<{ text: string }>;
    this.beginStep(selection ?? null);
    this.state.main.splice(paragraph + 1, 0, ...list.map((item) => para(item.text)));
    const last = paragraph + list.length;
    return JSON.stringify({ caret: { offset: Array.from(list[list.length - 1]!.text).length, paragraph: last }, count: list.length, first: paragraph + 1 });
  }

  find_and_replace(search: string, replacement: string, matchCase: boolean, regex: boolean): string {
    const hooked = this.hook('find_and_replace', [search, replacement, matchCase, regex]);
    if (hooked.answered) return hooked.value as string;
    let count = 0;
    this.beginStep(null);
    for (const paragraph of this.state.main) {
      for (const run of paragraph.runs) {
        const parts = run.text.split(search);
        count += parts.length - 1;
        run.text = parts.join(replacement);
      }
    }
    return JSON.stringify({ occurrences_replaced: count, affected_files: count ? ['word/document.xml'] : [], message: `${count}` });
  }

  // Operations whose effect the tests only observe through the recorded call.
  replace_paragraphs(...args: unknown[]): string {
    return this.scripted('replace_paragraphs', args, '{"caret":{"offset":0,"paragraph":0},"count":1,"first":0}');
  }
  insert_table(...args: unknown[]): string {
    return this.scripted('insert_table', args, '{"caret":{"offset":0,"paragraph":1},"first":1}');
  }
  add_table(...args: unknown[]): boolean {
    return this.scripted('add_table', args, true);
  }
  insert_table_rows(...args: unknown[]): string {
    return this.scripted('insert_table_rows', args, '{"first":1,"count":1}');
  }
  delete_table_rows(...args: unknown[]): void {
    this.scripted('delete_table_rows', args, undefined);
  }
  set_table_cell(...args: unknown[]): void {
    this.scripted('set_table_cell', args, undefined);
  }
  insert_image(...args: unknown[]): string {
    return this.scripted('insert_image', args, `{"caret":{"offset":1,"paragraph":${String(args[0])}},"paragraph":${String(args[0])}}`);
  }
  update_image(...args: unknown[]): string {
    const result = this.scripted('update_image', args, `{"index":${String(args[1])},"paragraph":${String(args[0])}}`);
    const image = this.images.find((item) => item.paragraph === args[0] && item.index === args[1]);
    const update = JSON.parse(String(args[2])) as Record<string, unknown>;
    if (image && update.wrap && update.wrap !== 'inline') image.anchored = true;
    return result;
  }
  delete_image(...args: unknown[]): void {
    this.scripted('delete_image', args, undefined);
    this.images = this.images.filter((item) => !(item.paragraph === args[0] && item.index === args[1]));
  }
  set_background_color(...args: unknown[]): void {
    this.scripted('set_background_color', args, undefined);
  }

  private scripted<T>(name: string, args: unknown[], fallback: T): T {
    const hooked = this.hook(name, args);
    if (hooked.answered) return hooked.value as T;
    this.beginStep((args[args.length - 1] as string | null) ?? null);
    return fallback;
  }
}

// Lets a test replace the session module: vi.mock('./docx-session', () => import('./testing/fake-session')).
export { FakeSession as DocxSession };

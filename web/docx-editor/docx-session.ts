// The page-side session: one open document in the engine. Methods take page values,
// forward them to the matching docxsession_ export and return texts (JSON where the
// engine answers JSON), byte arrays, booleans or nothing. A failing call throws the
// engine's message as a plain text.
import { ABSENT_FLAG, ABSENT_WHOLE, type EngineInstance } from './engine-instance';
import { engineInstance } from './engine-loader';

/** Width in CSS pixels; `kerning` is true (a sixth argument) for text the document kerns. */
export type MeasureFunction = (
  text: string,
  family: string,
  size: number,
  bold: boolean,
  italic: boolean,
  kerning?: boolean,
) => number;
type Opt<T> = T | null | undefined;

// One argument as the engine takes it.
type Arg =
  | { whole: number }
  | { signed: number }
  | { number: number }
  | { flag: boolean }
  | { optWhole: Opt<number> }
  | { optFlag: Opt<boolean> }
  | { text: string }
  | { optText: Opt<string> }
  | { bytes: Uint8Array }
  | { fn: Opt<MeasureFunction> };

const whole = (value: number): Arg => ({ whole: value });
const text = (value: string): Arg => ({ text: value });
const optText = (value: Opt<string>): Arg => ({ optText: value });
const fn = (value: Opt<MeasureFunction>): Arg => ({ fn: value });
const optWhole = (value: Opt<number>): Arg => ({ optWhole: value });
const flag = (value: boolean): Arg => ({ flag: value });

interface Lowered {
  numbers: number[];
  buffers: number[];
  slots: number[];
}

function toUint32(value: number): number {
  return Number(value) >>> 0;
}

function lower(engine: EngineInstance, args: Arg[]): Lowered {
  const out: Lowered = { numbers: [], buffers: [], slots: [] };
  const put = ([ptr, length]: [number, number]) => {
    out.buffers.push(ptr);
    out.numbers.push(ptr, length);
  };
  try {
    for (const arg of args) {
      if ('whole' in arg) out.numbers.push(toUint32(arg.whole));
      else if ('signed' in arg) out.numbers.push(Number(arg.signed) | 0);
      else if ('number' in arg) out.numbers.push(Number(arg.number));
      else if ('flag' in arg) out.numbers.push(arg.flag ? 1 : 0);
      else if ('optWhole' in arg) out.numbers.push(arg.optWhole == null ? ABSENT_WHOLE : toUint32(arg.optWhole));
      else if ('optFlag' in arg) out.numbers.push(arg.optFlag == null ? ABSENT_FLAG : arg.optFlag ? 1 : 0);
      else if ('text' in arg) put(engine.writeText(String(arg.text)));
      else if ('optText' in arg) {
        if (arg.optText == null) out.numbers.push(0, 0);
        else put(engine.writeText(String(arg.optText)));
      } else if ('bytes' in arg) {
        const bytes: unknown = arg.bytes;
        if (!ArrayBuffer.isView(bytes)) throw new TypeError('docx-editor: expected the bytes as a Uint8Array');
        put(engine.writeBytes(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)));
      } else if (typeof arg.fn === 'function') {
        const slot = engine.holdRef(arg.fn);
        out.slots.push(slot);
        out.numbers.push(slot);
      } else {
        out.numbers.push(0);
      }
    }
  } catch (error) {
    // The engine never saw these buffers, so they are still ours to free.
    for (const ptr of out.buffers) engine.release(ptr);
    for (const slot of out.slots) engine.dropRef(slot);
    throw error;
  }
  return out;
}

type Kind = 'text' | 'bytes' | 'bool' | 'void' | 'handle';
type ResultOf<K extends Kind> = K extends 'text' ? string : K extends 'bytes' ? Uint8Array : K extends 'bool' ? boolean : K extends 'handle' ? number : void;

function call<K extends Kind>(engine: EngineInstance, name: string, leading: number[], args: Arg[], kind: K): ResultOf<K> {
  const lowered = lower(engine, args);
  try {
    const result = engine.invoke(name, [...leading, ...lowered.numbers]);
    switch (kind) {
      case 'text':
        return engine.takeText(result.data, result.length) as ResultOf<K>;
      case 'bytes':
        return engine.takeBytes(result.data, result.length) as ResultOf<K>;
      case 'bool':
        return (result.value !== 0) as ResultOf<K>;
      case 'handle':
        return result.value as ResultOf<K>;
      default:
        if (result.data) engine.release(result.data);
        return undefined as ResultOf<K>;
    }
  } finally {
    for (const slot of lowered.slots) engine.dropRef(slot);
  }
}

interface Held {
  engine: EngineInstance;
  handle: number;
}

const finalizer =
  typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry<Held>(({ engine, handle }) => {
        if (engine.stopped) return;
        try {
          engine.invoke('docxsession_free', [handle, 1]);
        } catch {
          // Nothing to report to: the session was already unreachable.
        }
      })
    : null;

export class DocxSession {
  private handle: number;
  private busy = false;
  private readonly engine: EngineInstance;

  /** Opens a .docx package. */
  constructor(bytes: Uint8Array);
  constructor(bytes: Uint8Array, opened?: { engine: EngineInstance; handle: number });
  constructor(bytes: Uint8Array, opened?: { engine: EngineInstance; handle: number }) {
    this.engine = opened?.engine ?? engineInstance();
    this.handle = opened ? opened.handle : call(this.engine, 'docxsession_new', [], [{ bytes }], 'handle');
    finalizer?.register(this, { engine: this.engine, handle: this.handle }, this);
  }

  /** A blank document of the given page size ("a4" when absent). */
  static new_blank(pageSize?: string | null): DocxSession {
    const engine = engineInstance();
    const handle = call(engine, 'docxsession_new_blank', [], [optText(pageSize)], 'handle');
    return new DocxSession(new Uint8Array(0), { engine, handle });
  }

  /** The built-in sample document. */
  static new_sample(): DocxSession {
    const engine = engineInstance();
    const handle = call(engine, 'docxsession_new_sample', [], [], 'handle');
    return new DocxSession(new Uint8Array(0), { engine, handle });
  }

  /** True until `free`. */
  get live(): boolean {
    return this.handle !== 0;
  }

  free(): void {
    const handle = this.handle;
    if (handle === 0) return;
    this.handle = 0;
    finalizer?.unregister(this);
    if (this.engine.stopped) return;
    this.engine.invoke('docxsession_free', [handle, 0]);
  }

  private run<K extends Kind>(name: string, args: Arg[], kind: K): ResultOf<K> {
    if (this.handle === 0) throw new Error(`docx-editor: ${name} called on a freed session`);
    if (this.busy) {
      throw new Error(`docx-editor: ${name} called while the session is busy (a measure callback must not call the engine)`);
    }
    this.busy = true;
    try {
      return call(this.engine, name, [this.handle], args, kind);
    } finally {
      this.busy = false;
    }
  }

  compute_canvas_layout_json(
    watermark: Opt<string>,
    opacity: number,
    measure?: Opt<MeasureFunction>,
    incremental?: Opt<boolean>,
  ): string {
    return this.run(
      'docxsession_compute_canvas_layout_json',
      [optText(watermark), { number: opacity }, fn(measure), { optFlag: incremental }],
      'text',
    );
  }
  /** The same, stopping once `pageLimit` pages are laid out; `layout_pending` tells whether more follow. */
  compute_canvas_layout_pages_json(
    watermark: Opt<string>,
    opacity: number,
    measure?: Opt<MeasureFunction>,
    incremental?: Opt<boolean>,
    pageLimit?: Opt<number>,
  ): string {
    return this.run(
      'docxsession_compute_canvas_layout_pages_json',
      [optText(watermark), { number: opacity }, fn(measure), { optFlag: incremental }, optWhole(pageLimit)],
      'text',
    );
  }
  layout_pending(): boolean {
    return this.run('docxsession_layout_pending', [], 'bool');
  }
  reset_measurements(): void {
    this.run('docxsession_reset_measurements', [], 'void');
  }
  hit_test(page: number, x: number, y: number, measure?: Opt<MeasureFunction>, headerFooter?: Opt<boolean>): string {
    return this.run(
      'docxsession_hit_test',
      [whole(page), { number: x }, { number: y }, fn(measure), { optFlag: headerFooter }],
      'text',
    );
  }
  caret_box(paragraph: number, offset: number, measure?: Opt<MeasureFunction>, page?: Opt<number>): string {
    return this.run('docxsession_caret_box', [whole(paragraph), whole(offset), fn(measure), optWhole(page)], 'text');
  }
  move_vertical(
    paragraph: number,
    offset: number,
    direction: number,
    x: number,
    measure?: Opt<MeasureFunction>,
    page?: Opt<number>,
  ): string {
    return this.run(
      'docxsession_move_vertical',
      [whole(paragraph), whole(offset), { signed: direction }, { number: x }, fn(measure), optWhole(page)],
      'text',
    );
  }
  selection_rects(paragraph: number, start: number, end: number, measure?: Opt<MeasureFunction>): string {
    return this.run('docxsession_selection_rects', [whole(paragraph), whole(start), whole(end), fn(measure)], 'text');
  }
  selection_rects_range(
    startParagraph: number,
    startOffset: number,
    endParagraph: number,
    endOffset: number,
    measure?: Opt<MeasureFunction>,
    page?: Opt<number>,
  ): string {
    return this.run(
      'docxsession_selection_rects_range',
      [whole(startParagraph), whole(startOffset), whole(endParagraph), whole(endOffset), fn(measure), optWhole(page)],
      'text',
    );
  }
  edit(
    startParagraph: number,
    startOffset: number,
    endParagraph: number,
    endOffset: number,
    value: string,
    selection: Opt<string>,
    merge: boolean,
  ): string {
    return this.run(
      'docxsession_edit',
      [whole(startParagraph), whole(startOffset), whole(endParagraph), whole(endOffset), text(value), optText(selection), flag(merge)],
      'text',
    );
  }
  undo(): string {
    return this.run('docxsession_undo', [], 'text');
  }
  redo(): string {
    return this.run('docxsession_redo', [], 'text');
  }
  can_undo(): boolean {
    return this.run('docxsession_can_undo', [], 'bool');
  }
  can_redo(): boolean {
    return this.run('docxsession_can_redo', [], 'bool');
  }
  export_bytes(): Uint8Array {
    return this.run('docxsession_export_bytes', [], 'bytes');
  }
  get_raw_text(): string {
    return this.run('docxsession_get_raw_text', [], 'text');
  }
  get_stats_json(): string {
    return this.run('docxsession_get_stats_json', [], 'text');
  }
  get_document_elements_json(): string {
    return this.run('docxsession_get_document_elements_json', [], 'text');
  }
  /** The element list as it changed since generation `since` (see ElementChanges). */
  document_elements_changes_json(since?: Opt<number>, sinceInfo?: Opt<number>): string {
    return this.run('docxsession_document_elements_changes_json', [optWhole(since), optWhole(sinceInfo)], 'text');
  }
  get_paragraphs_json(): string {
    return this.run('docxsession_get_paragraphs_json', [], 'text');
  }
  get_tables_json(): string {
    return this.run('docxsession_get_tables_json', [], 'text');
  }
  header_footer_paragraphs_json(): string {
    return this.run('docxsession_header_footer_paragraphs_json', [], 'text');
  }
  tables_json(): string {
    return this.run('docxsession_tables_json', [], 'text');
  }
  sections_json(): string {
    return this.run('docxsession_sections_json', [], 'text');
  }
  list_images(): string {
    return this.run('docxsession_list_images', [], 'text');
  }
  find_and_replace(search: string, replacement: string, matchCase: boolean, regex: boolean): string {
    return this.run('docxsession_find_and_replace', [text(search), text(replacement), flag(matchCase), flag(regex)], 'text');
  }
  batch_replace(pairs: string): string {
    return this.run('docxsession_batch_replace', [text(pairs)], 'text');
  }
  insert_paragraphs(paragraph: number, offset: number, paragraphs: string, selection?: Opt<string>): string {
    return this.run(
      'docxsession_insert_paragraphs',
      [whole(paragraph), whole(offset), text(paragraphs), optText(selection)],
      'text',
    );
  }
  replace_paragraphs(first: number, last: number, paragraphs: string, selection?: Opt<string>): string {
    return this.run('docxsession_replace_paragraphs', [whole(first), whole(last), text(paragraphs), optText(selection)], 'text');
  }
  insert_table(paragraph: number, offset: number, table: string, selection?: Opt<string>): string {
    return this.run('docxsession_insert_table', [whole(paragraph), whole(offset), text(table), optText(selection)], 'text');
  }
  add_table(rows: number, columns: number, headers: string): boolean {
    return this.run('docxsession_add_table', [whole(rows), whole(columns), text(headers)], 'bool');
  }
  insert_table_rows(table: number, row: number, rows: string, formatRow?: Opt<number>, selection?: Opt<string>): string {
    return this.run(
      'docxsession_insert_table_rows',
      [whole(table), whole(row), text(rows), optWhole(formatRow), optText(selection)],
      'text',
    );
  }
  delete_table_rows(table: number, row: number, count: number, selection?: Opt<string>): void {
    this.run('docxsession_delete_table_rows', [whole(table), whole(row), whole(count), optText(selection)], 'void');
  }
  set_table_cell(table: number, row: number, column: number, value: string, selection?: Opt<string>): void {
    this.run('docxsession_set_table_cell', [whole(table), whole(row), whole(column), text(value), optText(selection)], 'void');
  }
  insert_image(paragraph: number, offset: number, picture: Uint8Array, image: string, selection?: Opt<string>): string {
    return this.run(
      'docxsession_insert_image',
      [whole(paragraph), whole(offset), { bytes: picture }, text(image), optText(selection)],
      'text',
    );
  }
  update_image(paragraph: number, index: number, update: string, selection?: Opt<string>): string {
    return this.run('docxsession_update_image', [whole(paragraph), whole(index), text(update), optText(selection)], 'text');
  }
  delete_image(paragraph: number, index: number, selection?: Opt<string>): void {
    this.run('docxsession_delete_image', [whole(paragraph), whole(index), optText(selection)], 'void');
  }
  update_paragraphs_runs(updates: string): boolean {
    return this.run('docxsession_update_paragraphs_runs', [text(updates)], 'bool');
  }
  set_background_color(color: string): void {
    this.run('docxsession_set_background_color', [text(color)], 'void');
  }
  set_background_image(picture: Uint8Array, value: string): void {
    this.run('docxsession_set_background_image', [{ bytes: picture }, text(value)], 'void');
  }
  define_section(key: string, first: number, last: number, title: Opt<string>, locked: boolean, selection?: Opt<string>): string {
    return this.run(
      'docxsession_define_section',
      [text(key), whole(first), whole(last), optText(title), flag(locked), optText(selection)],
      'text',
    );
  }
  replace_section(key: string, paragraphs: string, keepHeading: boolean, selection?: Opt<string>): string {
    return this.run('docxsession_replace_section', [text(key), text(paragraphs), flag(keepHeading), optText(selection)], 'text');
  }
  unwrap_section(key: string, selection?: Opt<string>): void {
    this.run('docxsession_unwrap_section', [text(key), optText(selection)], 'void');
  }
  replace_text(paragraph: number, start: number, end: number, value: string): boolean {
    return this.run('docxsession_replace_text', [whole(paragraph), whole(start), whole(end), text(value)], 'bool');
  }
  update_paragraph(paragraph: number, value: string): boolean {
    return this.run('docxsession_update_paragraph', [whole(paragraph), text(value)], 'bool');
  }
  update_paragraph_runs(paragraph: number, runs: string, alignment?: Opt<string>): boolean {
    return this.run('docxsession_update_paragraph_runs', [whole(paragraph), text(runs), optText(alignment)], 'bool');
  }
  update_paragraph_rich(paragraph: number, value: string, alignment: string, color: string, bold: number, italic: number): boolean {
    return this.run(
      'docxsession_update_paragraph_rich',
      [whole(paragraph), text(value), text(alignment), text(color), whole(bold ? 1 : 0), whole(italic ? 1 : 0)],
      'bool',
    );
  }
  update_table_cell(table: number, row: number, column: number, value: string): boolean {
    return this.run('docxsession_update_table_cell', [whole(table), whole(row), whole(column), text(value)], 'bool');
  }
}

// Where the page has the standard dispose symbol, it releases the session like `free`.
if (typeof Symbol.dispose === 'symbol') {
  Object.defineProperty(DocxSession.prototype, Symbol.dispose, {
    value(this: DocxSession) {
      this.free();
    },
  });
}

/** The engine's marker scan over a JSON list of paragraph texts. */
export function scan_markers_json(texts: string): string {
  return call(engineInstance(), 'scan_markers_json', [], [text(texts)], 'text');
}

/** The bytes of the engine's built-in sample document. */
export function generate_sample_docx_wasm(): Uint8Array {
  return call(engineInstance(), 'generate_sample_docx_wasm', [], [], 'bytes');
}

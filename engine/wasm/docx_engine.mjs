// Thin page-side wrapper over the engine module's exports: texts and bytes in and out of
// module memory, the return area with its error flag, the optional-value sentinels and the
// host reference table that carries the measure callback. Engine failures are thrown as
// plain strings.

const ABSENT_WHOLE = 9007199254740991;
const ABSENT_FLAG = 16777215;
const encoder = new TextEncoder();
const strictDecoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

// Starts the module's runtime side and returns the session class and free functions bound
// to it. `module` is what the Emscripten factory resolved to.
export function bindEngine(module) {
  // Slot 0 means "no function"; the next four hold the fixed values.
  module.hostRefs = [undefined, undefined, null, true, false];
  module._main_js();

  const heap = () => module.HEAPU8;
  const u32 = (p) => new DataView(heap().buffer).getUint32(p, true);

  function passBytes(bytes) {
    if (bytes == null) return [0, 0];
    const ptr = module._docx_alloc(bytes.length) >>> 0;
    heap().set(bytes, ptr);
    return [ptr, bytes.length];
  }
  const passText = (text) => (text == null ? [0, 0] : passBytes(encoder.encode(String(text))));
  const optionalWhole = (v) => (v == null ? ABSENT_WHOLE : v >>> 0);
  const optionalFlag = (v) => (v == null ? ABSENT_FLAG : v ? 1 : 0);

  function withMeasure(fn, body) {
    if (typeof fn !== 'function') return body(0);
    const slot = module.hostRefs.length;
    module.hostRefs.push(fn);
    try {
      return body(slot);
    } finally {
      module.hostRefs.length = slot;
    }
  }

  // Calls an export with a fresh return area; throws the engine's message on failure.
  function call(name, ...args) {
    const area = module._docx_alloc(16) >>> 0;
    try {
      module[`_${name}`](area, ...args);
      const result = { data: u32(area), length: u32(area + 4), value: u32(area + 8) };
      if (u32(area + 12) !== 0) throw takeText(result);
      return result;
    } finally {
      module._docx_release(area);
    }
  }
  function takeBytes({ data, length }) {
    const out = heap().slice(data, data + length);
    module._docx_release(data);
    return out;
  }
  function takeText(result) {
    if (result.data === 0) return '';
    try {
      return strictDecoder.decode(heap().subarray(result.data, result.data + result.length));
    } finally {
      module._docx_release(result.data);
    }
  }
  const text = (name, ...args) => takeText(call(name, ...args));

  const registry =
    typeof FinalizationRegistry === 'function'
      ? new FinalizationRegistry((handle) => {
          try {
            call('docxsession_free', handle, 1);
          } catch {
            // already gone
          }
        })
      : null;

  class DocxSession {
    #handle = 0;
    #busy = false;

    constructor(bytes, handle) {
      this.#handle = handle ?? call('docxsession_new', ...passBytes(bytes)).value;
      registry?.register(this, this.#handle, this);
    }
    static new_blank(size) {
      return new DocxSession(null, call('docxsession_new_blank', ...passText(size)).value);
    }
    static new_sample() {
      return new DocxSession(null, call('docxsession_new_sample').value);
    }
    free() {
      const handle = this.#handle;
      if (handle === 0) return;
      this.#handle = 0;
      registry?.unregister(this);
      call('docxsession_free', handle, 0);
    }

    // Every method passes through here: a freed session or a call made from inside another
    // call on the same session never reaches the engine.
    #run(body) {
      if (this.#handle === 0) throw 'La sesión ya fue liberada.';
      if (this.#busy) throw 'La sesión ya está atendiendo otra llamada.';
      this.#busy = true;
      try {
        return body(this.#handle);
      } finally {
        this.#busy = false;
      }
    }
    // Arguments come as a function so that nothing is copied into module memory for a call
    // that is refused before it reaches the engine (which owns the copies once called).
    #text(name, args = () => []) {
      return this.#run((h) => text(name, h, ...args()));
    }
    #nothing(name, args = () => []) {
      this.#run((h) => call(name, h, ...args()));
    }
    #boolean(name, args = () => []) {
      return this.#run((h) => call(name, h, ...args()).value !== 0);
    }

    export_bytes() {
      return this.#run((h) => takeBytes(call('docxsession_export_bytes', h)));
    }
    undo() { return this.#text('docxsession_undo'); }
    redo() { return this.#text('docxsession_redo'); }
    can_undo() { return this.#boolean('docxsession_can_undo'); }
    can_redo() { return this.#boolean('docxsession_can_redo'); }
    get_raw_text() { return this.#text('docxsession_get_raw_text'); }
    get_stats_json() { return this.#text('docxsession_get_stats_json'); }
    get_document_elements_json() { return this.#text('docxsession_get_document_elements_json'); }
    get_paragraphs_json() { return this.#text('docxsession_get_paragraphs_json'); }
    get_tables_json() { return this.#text('docxsession_get_tables_json'); }
    header_footer_paragraphs_json() { return this.#text('docxsession_header_footer_paragraphs_json'); }
    document_elements_changes_json(since, sinceInfo) {
      return this.#text('docxsession_document_elements_changes_json', () => [optionalWhole(since), optionalWhole(sinceInfo)]);
    }
    list_images() { return this.#text('docxsession_list_images'); }
    tables_json() { return this.#text('docxsession_tables_json'); }
    sections_json() { return this.#text('docxsession_sections_json'); }
    reset_measurements() { this.#nothing('docxsession_reset_measurements'); }

    compute_canvas_layout_json(watermark, opacity, measure, incremental) {
      return withMeasure(measure, (slot) =>
        this.#text('docxsession_compute_canvas_layout_json', () => [...passText(watermark), opacity, slot,
          optionalFlag(incremental)]));
    }
    compute_canvas_layout_pages_json(watermark, opacity, measure, incremental, pageLimit) {
      return withMeasure(measure, (slot) =>
        this.#text('docxsession_compute_canvas_layout_pages_json', () => [...passText(watermark), opacity, slot,
          optionalFlag(incremental), optionalWhole(pageLimit)]));
    }
    layout_pending() { return this.#boolean('docxsession_layout_pending'); }
    hit_test(page, x, y, measure, headerFooter) {
      return withMeasure(measure, (slot) =>
        this.#text('docxsession_hit_test', () => [page >>> 0, x, y, slot, optionalFlag(headerFooter)]));
    }
    caret_box(paragraph, offset, measure, page) {
      return withMeasure(measure, (slot) =>
        this.#text('docxsession_caret_box', () => [paragraph >>> 0, offset >>> 0, slot, optionalWhole(page)]));
    }
    move_vertical(paragraph, offset, direction, x, measure, page) {
      return withMeasure(measure, (slot) =>
        this.#text('docxsession_move_vertical', () => [paragraph >>> 0, offset >>> 0, direction | 0, x, slot,
          optionalWhole(page)]));
    }
    selection_rects(paragraph, start, end, measure) {
      return withMeasure(measure, (slot) =>
        this.#text('docxsession_selection_rects', () => [paragraph >>> 0, start >>> 0, end >>> 0, slot]));
    }
    selection_rects_range(startParagraph, startOffset, endParagraph, endOffset, measure, page) {
      return withMeasure(measure, (slot) =>
        this.#text('docxsession_selection_rects_range', () => [startParagraph >>> 0, startOffset >>> 0,
          endParagraph >>> 0, endOffset >>> 0, slot, optionalWhole(page)]));
    }

    edit(startParagraph, startOffset, endParagraph, endOffset, newText, selection, merge) {
      return this.#text('docxsession_edit', () => [startParagraph >>> 0, startOffset >>> 0, endParagraph >>> 0,
        endOffset >>> 0, ...passText(newText), ...passText(selection), merge ? 1 : 0]);
    }
    replace_text(paragraph, start, end, newText) {
      return this.#boolean('docxsession_replace_text', () => [paragraph >>> 0, start >>> 0, end >>> 0, ...passText(newText)]);
    }
    update_paragraph(index, newText) {
      return this.#boolean('docxsession_update_paragraph', () => [index >>> 0, ...passText(newText)]);
    }
    update_paragraph_rich(index, newText, align, color, bold, italic) {
      return this.#boolean('docxsession_update_paragraph_rich', () => [index >>> 0, ...passText(newText),
        ...passText(align), ...passText(color), bold >>> 0, italic >>> 0]);
    }
    update_paragraph_runs(index, runsJson, align) {
      return this.#boolean('docxsession_update_paragraph_runs', () => [index >>> 0, ...passText(runsJson), ...passText(align)]);
    }
    update_paragraphs_runs(updatesJson) {
      return this.#boolean('docxsession_update_paragraphs_runs', () => [...passText(updatesJson)]);
    }
    update_table_cell(table, row, column, newText) {
      return this.#boolean('docxsession_update_table_cell', () => [table >>> 0, row >>> 0, column >>> 0, ...passText(newText)]);
    }
    set_table_cell(table, row, column, newText, selection) {
      this.#nothing('docxsession_set_table_cell', () => [table >>> 0, row >>> 0, column >>> 0, ...passText(newText),
        ...passText(selection)]);
    }
    insert_paragraphs(paragraph, offset, paragraphsJson, selection) {
      return this.#text('docxsession_insert_paragraphs', () => [paragraph >>> 0, offset >>> 0, ...passText(paragraphsJson),
        ...passText(selection)]);
    }
    replace_paragraphs(first, last, paragraphsJson, selection) {
      return this.#text('docxsession_replace_paragraphs', () => [first >>> 0, last >>> 0, ...passText(paragraphsJson),
        ...passText(selection)]);
    }
    insert_table(paragraph, offset, tableJson, selection) {
      return this.#text('docxsession_insert_table', () => [paragraph >>> 0, offset >>> 0, ...passText(tableJson),
        ...passText(selection)]);
    }
    add_table(rows, columns, headersJson) {
      return this.#boolean('docxsession_add_table', () => [rows >>> 0, columns >>> 0, ...passText(headersJson)]);
    }
    insert_table_rows(table, row, rowsJson, sourceRow, selection) {
      return this.#text('docxsession_insert_table_rows', () => [table >>> 0, row >>> 0, ...passText(rowsJson),
        optionalWhole(sourceRow), ...passText(selection)]);
    }
    delete_table_rows(table, row, count, selection) {
      this.#nothing('docxsession_delete_table_rows', () => [table >>> 0, row >>> 0, count >>> 0, ...passText(selection)]);
    }
    insert_image(paragraph, offset, picture, imageJson, selection) {
      return this.#text('docxsession_insert_image', () => [paragraph >>> 0, offset >>> 0, ...passBytes(picture),
        ...passText(imageJson), ...passText(selection)]);
    }
    update_image(paragraph, index, updateJson, selection) {
      return this.#text('docxsession_update_image', () => [paragraph >>> 0, index >>> 0, ...passText(updateJson),
        ...passText(selection)]);
    }
    delete_image(paragraph, index, selection) {
      this.#nothing('docxsession_delete_image', () => [paragraph >>> 0, index >>> 0, ...passText(selection)]);
    }
    set_background_color(color) {
      this.#nothing('docxsession_set_background_color', () => [...passText(color)]);
    }
    set_background_image(picture, extension) {
      this.#nothing('docxsession_set_background_image', () => [...passBytes(picture), ...passText(extension)]);
    }
    find_and_replace(find, replacement, matchCase, regex) {
      return this.#text('docxsession_find_and_replace', () => [...passText(find), ...passText(replacement),
        matchCase ? 1 : 0, regex ? 1 : 0]);
    }
    batch_replace(pairsJson) {
      return this.#text('docxsession_batch_replace', () => [...passText(pairsJson)]);
    }
    define_section(key, first, last, title, locked, selection) {
      return this.#text('docxsession_define_section', () => [...passText(key), first >>> 0, last >>> 0, ...passText(title),
        locked ? 1 : 0, ...passText(selection)]);
    }
    replace_section(key, paragraphsJson, keepHeading, selection) {
      return this.#text('docxsession_replace_section', () => [...passText(key), ...passText(paragraphsJson),
        keepHeading ? 1 : 0, ...passText(selection)]);
    }
    unwrap_section(key, selection) {
      this.#nothing('docxsession_unwrap_section', () => [...passText(key), ...passText(selection)]);
    }
  }

  return {
    DocxSession,
    scan_markers_json: (textsJson) => text('scan_markers_json', ...passText(textsJson)),
    generate_sample_docx_wasm: () => takeBytes(call('generate_sample_docx_wasm')),
    // The raw export call, for checks of the boundary itself.
    call,
  };
}

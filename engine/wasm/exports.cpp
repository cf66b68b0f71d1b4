// The page's entry points into the engine: plain C functions over numbers and module
// memory (see boundary.h for the convention). No C++ exception crosses them: the engine is
// built without exception catching and reports failures as values.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "edit/find_replace.h"
#include "edit/image_edits.h"
#include "edit/logical_sections.h"
#include "edit/markers.h"
#include "edit/new_paragraphs.h"
#include "edit/page_background.h"
#include "edit/paragraph_edits.h"
#include "edit/paragraph_ranges.h"
#include "edit/picture_insert.h"
#include "edit/table_insert.h"
#include "edit/table_edits.h"
#include "edit/text_edit.h"
#include "session/boundary_values.h"
#include "session/docx_session.h"
#include "session/sample_documents.h"
#include "session/session_table.h"
#include "wasm/boundary.h"
#include "wasm/host_calls.h"

using docx::DocxSession;
using docx::wasm::OwnedInput;
using docx::wasm::ReturnArea;

namespace {

// Built on first use and kept for the life of the module. Handles are looked up in this one table,
// so a handle given out by one export works in the others.
docx::SessionTable& sessions() {
  static docx::SessionTable table;
  return table;
}

using Ptr = const std::uint8_t*;

// Runs `call` with the session lent for this call, or reports why it cannot be had.
template <typename Call>
void with_session(ReturnArea* ret, std::uint32_t handle, Call&& call) {
  *ret = ReturnArea{0, 0, 0, 0};
  // The lease lasts until this function returns and so covers the whole of `call`; the session
  // reference must not be kept beyond it. `call` runs at once, which is why the lambdas below may
  // capture the arguments and buffers of their export by reference. The area is cleared beforehand
  // because the put functions write only their own fields: a call that writes nothing reports
  // success with an empty result and value 0.
  auto lease = sessions().borrow(handle);
  if (docx::wasm::put_failure(ret, lease)) return;
  call(lease->session());
}

// For queries without arguments: the member pointer picks the method, and its text or its error
// goes into the area.
void text_query(ReturnArea* ret, std::uint32_t handle, docx::Result<std::string> (DocxSession::*query)()) {
  with_session(ret, handle, [&](DocxSession& s) { docx::wasm::put_text_result(ret, (s.*query)()); });
}

// Common end of the constructors. The session moves into the table and the page gets only its
// handle, which it has to give back through docxsession_free.
void adopt(ReturnArea* ret, docx::Result<std::unique_ptr<DocxSession>> opened) {
  *ret = ReturnArea{0, 0, 0, 0};
  if (docx::wasm::put_failure(ret, opened)) return;
  // The table answers 0 when it has no handle left, so 0 is never a valid session and the page
  // gets an error instead.
  const std::uint32_t handle = sessions().add(std::move(opened).value());
  if (handle == 0) return docx::wasm::put_error(ret, "No quedan identificadores de sesión libres.");
  docx::wasm::put_value(ret, handle);
}

// The measure callback of a call, when the page passed one (slot 0 is none).
class CallMeasurer {
 public:
  // The host measurer is built in place only for a real slot, so a call without a callback does
  // not touch the host here.
  explicit CallMeasurer(std::uint32_t slot) {
    if (slot != 0) host_.emplace(slot);
  }
  // Null tells the engine that there is no callback. Otherwise the pointer leads into this object,
  // which has to outlive the engine call; the exports therefore declare it before they borrow the
  // session.
  docx::layout::TextMeasurer* get() { return host_ ? &*host_ : nullptr; }

 private:
  std::optional<docx::wasm::HostMeasurer> host_;
};

// An editing call whose result is a boolean: true once the edit is done.
void boolean_edit(ReturnArea* ret, const docx::Status& status) {
  // On failure the value stays 0 and the error flag is set, so the page can tell a refused edit
  // from a finished one by either.
  if (!docx::wasm::put_failure(ret, status)) docx::wasm::put_value(ret, 1);
}

// An editing call that takes the host's selection: its shape is checked before anything else.
template <typename Call>
void with_checked_selection(ReturnArea* ret, std::uint32_t handle, const OwnedInput& selection, Call&& call) {
  // The session is borrowed first, so with both a bad handle and a bad selection the page hears
  // about the handle. A refused selection returns before `call`, and the document stays as it was.
  with_session(ret, handle, [&](DocxSession& s) {
    auto checked = docx::checked_selection(selection.optional_text());
    if (docx::wasm::put_failure(ret, checked)) return;
    // The checked selection is moved out and handed over by value, so an edit may keep it after
    // the page's buffer is freed.
    call(s, std::move(*checked));
  });
}

}  // namespace

extern "C" {

// ---- Boundary machinery --------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE void* docx_alloc(std::uint32_t size) { return std::malloc(size == 0 ? 1 : size); }
// A size of 0 is raised to 1 because realloc with 0 may free the block and return null, which the
// page could not tell from running out of memory. When it does fail, the old block is still valid
// and still belongs to the caller. Lent results must not come here: they lie inside a std::string
// and not in a block of their own.
EMSCRIPTEN_KEEPALIVE void* docx_realloc(void* p, std::uint32_t size) { return std::realloc(p, size == 0 ? 1 : size); }
// The loans are asked first, because a lent result is the buffer of a std::string and passing it
// to free would corrupt the heap. Other results and the buffers from docx_alloc come from malloc
// and go to free, which accepts null. A result is to be released once only.
EMSCRIPTEN_KEEPALIVE void docx_release(void* p) {
  if (!docx::wasm::release_lent(p)) std::free(p);
}

// The start routine: run once when the module is instantiated.
EMSCRIPTEN_KEEPALIVE void main_js() { docx::wasm::install_fault_reporter(); }

// ---- Constructors and release ------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE void docxsession_new(ReturnArea* ret, Ptr data, std::uint32_t length) {
  // The buffer is freed when this function returns, so the session cannot go on pointing into it.
  const OwnedInput bytes(data, length);
  adopt(ret, DocxSession::open(bytes.bytes()));
}

// A null start means that no size was named, which open_blank can tell from an empty name.
EMSCRIPTEN_KEEPALIVE void docxsession_new_blank(ReturnArea* ret, Ptr size, std::uint32_t size_length) {
  const OwnedInput name(size, size_length);
  adopt(ret, DocxSession::open_blank(name.optional_text()));
}

EMSCRIPTEN_KEEPALIVE void docxsession_new_sample(ReturnArea* ret) { adopt(ret, DocxSession::open_sample()); }

// from_finaliser: 1 when the page's finaliser releases a session it dropped.
EMSCRIPTEN_KEEPALIVE void docxsession_free(ReturnArea* ret, std::uint32_t handle, std::uint32_t from_finaliser) {
  (void)from_finaliser;
  *ret = ReturnArea{0, 0, 0, 0};
  // Only an error needs writing. On success the cleared area is the answer, so the result of
  // put_failure is ignored.
  docx::wasm::put_failure(ret, sessions().release(handle));
}

EMSCRIPTEN_KEEPALIVE void generate_sample_docx_wasm(ReturnArea* ret) {
  *ret = ReturnArea{0, 0, 0, 0};
  // Needs no session and leaves none behind: the page gets the bytes of the document and may open
  // them with docxsession_new.
  auto bytes = docx::build_sample_docx();
  if (!docx::wasm::put_failure(ret, bytes)) docx::wasm::put_bytes(ret, *bytes);
}

EMSCRIPTEN_KEEPALIVE void scan_markers_json(ReturnArea* ret, Ptr texts, std::uint32_t texts_length) {
  const OwnedInput input(texts, texts_length);
  *ret = ReturnArea{0, 0, 0, 0};
  // Works on the given texts alone, without a handle. The view stays valid because the input is
  // freed only after the result has been written.
  docx::wasm::put_text_result(ret, docx::edit::scan_markers_json(input.text()));
}

// ---- Package, history and queries --------------------------------------------------------

EMSCRIPTEN_KEEPALIVE void docxsession_export_bytes(ReturnArea* ret, std::uint32_t handle) {
  with_session(ret, handle, [&](DocxSession& s) {
    auto bytes = s.export_bytes();
    // Bytes are copied out whatever their size, since lending exists for texts only; for a moment
    // the module holds the exported file twice.
    if (!docx::wasm::put_failure(ret, bytes)) docx::wasm::put_bytes(ret, *bytes);
  });
}

// undo() hands back its text directly and not as a Result, so the one error this export can report
// is a session that cannot be borrowed. Redo works the same way.
EMSCRIPTEN_KEEPALIVE void docxsession_undo(ReturnArea* ret, std::uint32_t handle) {
  with_session(ret, handle, [&](DocxSession& s) { docx::wasm::put_text(ret, s.undo()); });
}

EMSCRIPTEN_KEEPALIVE void docxsession_redo(ReturnArea* ret, std::uint32_t handle) {
  with_session(ret, handle, [&](DocxSession& s) { docx::wasm::put_text(ret, s.redo()); });
}

// The answer travels in the value field as 0 or 1 with no text, so the page has nothing to
// release.
EMSCRIPTEN_KEEPALIVE void docxsession_can_undo(ReturnArea* ret, std::uint32_t handle) {
  with_session(ret, handle, [&](DocxSession& s) { docx::wasm::put_value(ret, s.can_undo() ? 1 : 0); });
}

EMSCRIPTEN_KEEPALIVE void docxsession_can_redo(ReturnArea* ret, std::uint32_t handle) {
  with_session(ret, handle, [&](DocxSession& s) { docx::wasm::put_value(ret, s.can_redo() ? 1 : 0); });
}

EMSCRIPTEN_KEEPALIVE void docxsession_get_raw_text(ReturnArea* ret, std::uint32_t handle) {
  text_query(ret, handle, &DocxSession::raw_text);
}
EMSCRIPTEN_KEEPALIVE void docxsession_get_stats_json(ReturnArea* ret, std::uint32_t handle) {
  text_query(ret, handle, &DocxSession::stats_json);
}
EMSCRIPTEN_KEEPALIVE void docxsession_get_document_elements_json(ReturnArea* ret, std::uint32_t handle) {
  text_query(ret, handle, &DocxSession::document_elements_json);
}
EMSCRIPTEN_KEEPALIVE void docxsession_get_paragraphs_json(ReturnArea* ret, std::uint32_t handle) {
  text_query(ret, handle, &DocxSession::paragraphs_json);
}
EMSCRIPTEN_KEEPALIVE void docxsession_get_tables_json(ReturnArea* ret, std::uint32_t handle) {
  text_query(ret, handle, &DocxSession::tables_json);
}
EMSCRIPTEN_KEEPALIVE void docxsession_header_footer_paragraphs_json(ReturnArea* ret, std::uint32_t handle) {
  text_query(ret, handle, &DocxSession::header_footer_paragraphs_json);
}
// The two counters come as doubles, the number type of JavaScript, so that optional_whole can tell
// an absent one from a whole number; an unsigned argument would have no value to spare for that.
EMSCRIPTEN_KEEPALIVE void docxsession_document_elements_changes_json(ReturnArea* ret, std::uint32_t handle,
                                                                      double since, double since_info) {
  with_session(ret, handle, [&](DocxSession& s) {
    docx::wasm::put_text_result(ret, s.element_changes_json(docx::optional_whole(since), docx::optional_whole(since_info)));
  });
}
EMSCRIPTEN_KEEPALIVE void docxsession_list_images(ReturnArea* ret, std::uint32_t handle) {
  text_query(ret, handle, &DocxSession::image_list_json);
}

// ---- Layout, caret and hit-testing ---------------------------------------------------------

namespace {
// Common body of the two layout exports, which differ only in the page limit. The watermark buffer
// and the measurer are set up before the session is borrowed, so the buffer is freed even when the
// handle is refused.
void canvas_layout(ReturnArea* ret, std::uint32_t handle, Ptr watermark, std::uint32_t watermark_length, double opacity,
                   std::uint32_t measure, std::int32_t incremental, std::optional<std::uint32_t> page_limit) {
  const OwnedInput text(watermark, watermark_length);
  CallMeasurer measurer(measure);
  with_session(ret, handle, [&](DocxSession& s) {
    docx::layout::CanvasLayoutRequest request;
    // A null watermark leaves the request's default in place, while an empty but present one is
    // set as an empty text.
    if (text.present()) request.watermark_text = std::string(text.text());
    request.watermark_opacity = opacity;
    // The request holds a plain pointer into the measurer of this frame, so it is good for this
    // call only.
    request.measurer = measurer.get();
    // The flag is a signed number so that it can also say absent, which counts as false here.
    request.incremental = docx::optional_flag(incremental).value_or(false);
    // Without a limit the field keeps the default of the request.
    if (page_limit) request.page_limit = static_cast<std::size_t>(*page_limit);
    docx::wasm::put_text_result(ret, s.canvas_layout_json(request));
  });
}
}  // namespace

EMSCRIPTEN_KEEPALIVE void docxsession_compute_canvas_layout_json(ReturnArea* ret, std::uint32_t handle,
                                                                 Ptr watermark, std::uint32_t watermark_length,
                                                                 double opacity, std::uint32_t measure,
                                                                 std::int32_t incremental) {
  // Passes no limit at all, where the next export passes on whatever its own argument says.
  canvas_layout(ret, handle, watermark, watermark_length, opacity, measure, incremental, std::nullopt);
}

// The same, stopping once `page_limit` pages are laid out (absent: all); the first pages of
// a long document are painted before the rest is laid out.
EMSCRIPTEN_KEEPALIVE void docxsession_compute_canvas_layout_pages_json(ReturnArea* ret, std::uint32_t handle,
                                                                       Ptr watermark, std::uint32_t watermark_length,
                                                                       double opacity, std::uint32_t measure,
                                                                       std::int32_t incremental, double page_limit) {
  canvas_layout(ret, handle, watermark, watermark_length, opacity, measure, incremental,
                docx::optional_whole(page_limit));
}

EMSCRIPTEN_KEEPALIVE void docxsession_layout_pending(ReturnArea* ret, std::uint32_t handle) {
  // Reports the session's state without a measurer or a request, so asking does not start a
  // layout.
  with_session(ret, handle, [&](DocxSession& s) { docx::wasm::put_value(ret, s.layout_pending() ? 1 : 0); });
}

EMSCRIPTEN_KEEPALIVE void docxsession_reset_measurements(ReturnArea* ret, std::uint32_t handle) {
  // Has no result: a cleared area with the error flag at 0 is the sign of success.
  with_session(ret, handle, [](DocxSession& s) { s.reset_measurements(); });
}

// The caret and hit-test exports answer from the last layout only: without one they give
// null (the selection exports an empty list) and never lay out by themselves.

EMSCRIPTEN_KEEPALIVE void docxsession_hit_test(ReturnArea* ret, std::uint32_t handle, std::uint32_t page, double x,
                                               double y, std::uint32_t measure, std::int32_t header_footer) {
  // The page number is required here, unlike in the caret exports, where it may be absent. An
  // absent header_footer flag counts as false.
  CallMeasurer measurer(measure);
  with_session(ret, handle, [&](DocxSession& s) {
    const bool in_header_footer = docx::optional_flag(header_footer).value_or(false);
    docx::wasm::put_text(ret, s.hit_test_json(page, x, y, measurer.get(), in_header_footer));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_caret_box(ReturnArea* ret, std::uint32_t handle, std::uint32_t paragraph,
                                                std::uint32_t offset, std::uint32_t measure, double page) {
  CallMeasurer measurer(measure);
  with_session(ret, handle, [&](DocxSession& s) {
    // The page is a double so that it can be left out; the engine then gets an empty optional.
    docx::wasm::put_text(ret, s.caret_box_json(paragraph, offset, measurer.get(), docx::optional_whole(page)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_move_vertical(ReturnArea* ret, std::uint32_t handle, std::uint32_t paragraph,
                                                    std::uint32_t offset, std::int32_t direction, double goal_x,
                                                    std::uint32_t measure, double page) {
  // goal_x comes in with each call and nothing is stored here between calls, so the page has to
  // carry it from one move to the next. The direction goes to the engine as given.
  CallMeasurer measurer(measure);
  with_session(ret, handle, [&](DocxSession& s) {
    docx::wasm::put_text(ret, s.move_vertical_json(paragraph, offset, direction, goal_x, measurer.get(),
                                                   docx::optional_whole(page)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_selection_rects(ReturnArea* ret, std::uint32_t handle, std::uint32_t paragraph,
                                                      std::uint32_t start, std::uint32_t end, std::uint32_t measure) {
  CallMeasurer measurer(measure);
  with_session(ret, handle, [&](DocxSession& s) {
    // The form for one paragraph: offsets 2 to 7 in paragraph 4 become the positions {4, 2} and
    // {4, 7}. It ends in the same engine call as the range export below, without a page.
    docx::wasm::put_text(ret, s.selection_rects_json({paragraph, start}, {paragraph, end}, measurer.get(), std::nullopt));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_selection_rects_range(ReturnArea* ret, std::uint32_t handle,
                                                            std::uint32_t start_paragraph, std::uint32_t start_offset,
                                                            std::uint32_t end_paragraph, std::uint32_t end_offset,
                                                            std::uint32_t measure, double page) {
  // Takes a paragraph for each end, so a selection may cross paragraphs, and optionally a page.
  CallMeasurer measurer(measure);
  with_session(ret, handle, [&](DocxSession& s) {
    docx::wasm::put_text(ret, s.selection_rects_json({start_paragraph, start_offset}, {end_paragraph, end_offset},
                                                     measurer.get(), docx::optional_whole(page)));
  });
}

// ---- Editing -------------------------------------------------------------------------------
// Argument buffers are taken over (and freed) by OwnedInput, whatever the call does.

EMSCRIPTEN_KEEPALIVE void docxsession_edit(ReturnArea* ret, std::uint32_t handle, std::uint32_t start_paragraph,
                                           std::uint32_t start_offset, std::uint32_t end_paragraph,
                                           std::uint32_t end_offset, Ptr text, std::uint32_t text_length,
                                           Ptr selection, std::uint32_t selection_length, std::uint32_t merge) {
  // Two buffers, each with its own owner, so both are freed on an early return as well.
  const OwnedInput t(text, text_length), sel(selection, selection_length);
  with_session(ret, handle, [&](DocxSession& s) {
    // Checked before the edit is put together; a malformed selection is reported and nothing in
    // the document changes.
    auto checked = docx::checked_selection(sel.optional_text());
    if (docx::wasm::put_failure(ret, checked)) return;
    // The text is copied into the edit and the selection moved into it, so the edit does not
    // depend on the page's buffers. A nonzero merge counts as true.
    const docx::edit::TextEdit edit{{start_paragraph, start_offset}, {end_paragraph, end_offset}, std::string(t.text()),
                                    std::move(*checked), merge != 0};
    // Of the exports here this is the one that passes the session's typing state along with the
    // package and the model.
    docx::wasm::put_text_result(ret, docx::edit::edit_text_json(s.package(), s.model(), s.typing(), edit));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_replace_text(ReturnArea* ret, std::uint32_t handle, std::uint32_t paragraph,
                                                   std::uint32_t start, std::uint32_t end, Ptr text,
                                                   std::uint32_t text_length) {
  // Both offsets belong to one paragraph, and no selection is taken. The page gets 1 in the value
  // field, not a text.
  const OwnedInput t(text, text_length);
  with_session(ret, handle, [&](DocxSession& s) {
    boolean_edit(ret, docx::edit::replace_text(s.package(), s.model(), paragraph, start, end, t.text()));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_update_paragraph(ReturnArea* ret, std::uint32_t handle, std::uint32_t paragraph,
                                                       Ptr text, std::uint32_t text_length) {
  const OwnedInput t(text, text_length);
  with_session(ret, handle, [&](DocxSession& s) {
    // Takes no offsets, unlike replace_text: the engine gets just the paragraph and the text.
    boolean_edit(ret, docx::edit::update_paragraph(s.package(), s.model(), paragraph, t.text()));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_update_paragraph_rich(ReturnArea* ret, std::uint32_t handle,
                                                            std::uint32_t paragraph, Ptr text,
                                                            std::uint32_t text_length, Ptr align,
                                                            std::uint32_t align_length, Ptr color,
                                                            std::uint32_t color_length, std::uint32_t bold,
                                                            std::uint32_t italic) {
  const OwnedInput t(text, text_length), a(align, align_length), c(color, color_length);
  with_session(ret, handle, [&](DocxSession& s) {
    // Alignment and colour go in as plain texts, so an absent one and an empty one look the same
    // to the engine. Bold and italic are plain flags and have no absent state.
    boolean_edit(ret, docx::edit::update_paragraph_rich(s.package(), s.model(), paragraph, t.text(), a.text(), c.text(),
                                                        bold != 0, italic != 0));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_update_paragraph_runs(ReturnArea* ret, std::uint32_t handle,
                                                            std::uint32_t paragraph, Ptr runs,
                                                            std::uint32_t runs_length, Ptr align,
                                                            std::uint32_t align_length) {
  const OwnedInput r(runs, runs_length), a(align, align_length);
  with_session(ret, handle, [&](DocxSession& s) {
    // Here the alignment is optional: null reaches the engine as absent and an empty text as
    // present, a difference that update_paragraph_rich does not make.
    boolean_edit(ret, docx::edit::update_paragraph_runs(s.package(), s.model(), paragraph, r.text(), a.optional_text()));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_update_paragraphs_runs(ReturnArea* ret, std::uint32_t handle, Ptr updates,
                                                             std::uint32_t updates_length) {
  const OwnedInput u(updates, updates_length);
  with_session(ret, handle, [&](DocxSession& s) {
    // The paragraphs are named inside the text itself, so there is no index argument, and one
    // status answers for the whole batch.
    boolean_edit(ret, docx::edit::update_paragraphs_runs(s.package(), s.model(), u.text()));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_update_table_cell(ReturnArea* ret, std::uint32_t handle, std::uint32_t table,
                                                        std::uint32_t row, std::uint32_t column, Ptr text,
                                                        std::uint32_t text_length) {
  const OwnedInput t(text, text_length);
  with_session(ret, handle, [&](DocxSession& s) {
    // Answers 1 once done and takes no selection; set_table_cell below is the variant that takes
    // one.
    boolean_edit(ret, docx::edit::update_table_cell(s.package(), s.model(), table, row, column, t.text()));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_set_table_cell(ReturnArea* ret, std::uint32_t handle, std::uint32_t table,
                                                     std::uint32_t row, std::uint32_t column, Ptr text,
                                                     std::uint32_t text_length, Ptr selection,
                                                     std::uint32_t selection_length) {
  const OwnedInput t(text, text_length), sel(selection, selection_length);
  with_session(ret, handle, [&](DocxSession& s) {
    auto checked = docx::checked_selection(sel.optional_text());
    if (docx::wasm::put_failure(ret, checked)) return;
    // On success nothing is written and the value stays 0, unlike in update_table_cell, so the
    // page has to go by the error flag and not by the value.
    docx::wasm::put_failure(
        ret, docx::edit::set_table_cell(s.package(), s.model(), table, row, column, t.text(), std::move(*checked)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_insert_paragraphs(ReturnArea* ret, std::uint32_t handle, std::uint32_t paragraph,
                                                        std::uint32_t offset, Ptr paragraphs,
                                                        std::uint32_t paragraphs_length, Ptr selection,
                                                        std::uint32_t selection_length) {
  // Both buffers outlive the lambda. The paragraphs are passed as a view of the page's buffer,
  // whereas the selection has already been copied into a string by the check.
  const OwnedInput p(paragraphs, paragraphs_length), sel(selection, selection_length);
  with_checked_selection(ret, handle, sel, [&](DocxSession& s, std::optional<std::string> selected) {
    docx::wasm::put_text_result(ret, docx::edit::insert_paragraphs(s.package(), s.model(), paragraph, offset, p.text(),
                                                                  std::move(selected)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_replace_paragraphs(ReturnArea* ret, std::uint32_t handle, std::uint32_t first,
                                                         std::uint32_t last, Ptr paragraphs,
                                                         std::uint32_t paragraphs_length, Ptr selection,
                                                         std::uint32_t selection_length) {
  const OwnedInput p(paragraphs, paragraphs_length), sel(selection, selection_length);
  // The range goes to the engine as it came: neither the order of first and last nor their bounds
  // are looked at here.
  with_checked_selection(ret, handle, sel, [&](DocxSession& s, std::optional<std::string> selected) {
    docx::wasm::put_text_result(ret, docx::edit::replace_paragraphs(s.package(), s.model(), first, last, p.text(),
                                                                   std::move(selected)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_insert_table(ReturnArea* ret, std::uint32_t handle, std::uint32_t paragraph,
                                                   std::uint32_t offset, Ptr table, std::uint32_t table_length,
                                                   Ptr selection, std::uint32_t selection_length) {
  // The table description comes as one text in a single buffer, and the position as paragraph and
  // offset, as for inserted paragraphs.
  const OwnedInput t(table, table_length), sel(selection, selection_length);
  with_checked_selection(ret, handle, sel, [&](DocxSession& s, std::optional<std::string> selected) {
    docx::wasm::put_text_result(ret, docx::edit::insert_table(s.package(), s.model(), paragraph, offset, t.text(),
                                                             std::move(selected)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_add_table(ReturnArea* ret, std::uint32_t handle, std::uint32_t rows,
                                                std::uint32_t columns, Ptr headers, std::uint32_t headers_length) {
  const OwnedInput h(headers, headers_length);
  with_session(ret, handle, [&](DocxSession& s) {
    // Gets the package only, with no model, position or selection, and answers with a boolean;
    // insert_table is the export that takes a place in the text.
    boolean_edit(ret, docx::edit::add_table(s.package(), rows, columns, h.text()));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_insert_table_rows(ReturnArea* ret, std::uint32_t handle, std::uint32_t table,
                                                        std::uint32_t row, Ptr rows, std::uint32_t rows_length,
                                                        double source_row, Ptr selection,
                                                        std::uint32_t selection_length) {
  const OwnedInput r(rows, rows_length), sel(selection, selection_length);
  with_session(ret, handle, [&](DocxSession& s) {
    auto checked = docx::checked_selection(sel.optional_text());
    if (docx::wasm::put_failure(ret, checked)) return;
    // The source row is a double because it may be left out, while the row to insert at is
    // required. Row 0 is thus a real source row and does not mean absent.
    docx::wasm::put_text_result(ret, docx::edit::insert_table_rows(s.package(), table, row, r.text(),
                                                                   docx::optional_whole(source_row), std::move(*checked)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_delete_table_rows(ReturnArea* ret, std::uint32_t handle, std::uint32_t table,
                                                        std::uint32_t row, std::uint32_t count, Ptr selection,
                                                        std::uint32_t selection_length) {
  const OwnedInput sel(selection, selection_length);
  with_session(ret, handle, [&](DocxSession& s) {
    auto checked = docx::checked_selection(sel.optional_text());
    if (docx::wasm::put_failure(ret, checked)) return;
    // Success leaves the area empty; only a refusal writes to it.
    docx::wasm::put_failure(ret, docx::edit::delete_table_rows(s.package(), table, row, count, std::move(*checked)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_tables_json(ReturnArea* ret, std::uint32_t handle) {
  with_session(ret, handle, [&](DocxSession& s) {
    // Not the same as docxsession_get_tables_json, which asks the session: this one has the
    // editing code build a table directory from the package and the model.
    docx::wasm::put_text_result(ret, docx::edit::table_directory_json(s.package(), s.model()));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_insert_image(ReturnArea* ret, std::uint32_t handle, std::uint32_t paragraph,
                                                   std::uint32_t offset, Ptr picture, std::uint32_t picture_length,
                                                   Ptr image, std::uint32_t image_length, Ptr selection,
                                                   std::uint32_t selection_length) {
  // Three buffers: the picture is read as raw bytes, the image description and the selection as
  // text. A null picture becomes an empty span whatever length came with it.
  const OwnedInput p(picture, picture_length), i(image, image_length), sel(selection, selection_length);
  with_checked_selection(ret, handle, sel, [&](DocxSession& s, std::optional<std::string> selected) {
    docx::wasm::put_text_result(ret, docx::edit::insert_image(s.package(), s.model(), paragraph, offset, p.bytes(),
                                                             i.text(), std::move(selected)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_update_image(ReturnArea* ret, std::uint32_t handle, std::uint32_t paragraph,
                                                   std::uint32_t index, Ptr update, std::uint32_t update_length,
                                                   Ptr selection, std::uint32_t selection_length) {
  const OwnedInput u(update, update_length), sel(selection, selection_length);
  // The picture is addressed by its paragraph and an index, and what is to change comes as text;
  // the answer is a text too, unlike for the deletion below.
  with_session(ret, handle, [&](DocxSession& s) {
    auto checked = docx::checked_selection(sel.optional_text());
    if (docx::wasm::put_failure(ret, checked)) return;
    docx::wasm::put_text_result(
        ret, docx::edit::update_image(s.package(), s.model(), paragraph, index, u.text(), std::move(*checked)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_delete_image(ReturnArea* ret, std::uint32_t handle, std::uint32_t paragraph,
                                                   std::uint32_t index, Ptr selection,
                                                   std::uint32_t selection_length) {
  const OwnedInput sel(selection, selection_length);
  with_session(ret, handle, [&](DocxSession& s) {
    auto checked = docx::checked_selection(sel.optional_text());
    if (docx::wasm::put_failure(ret, checked)) return;
    // A done deletion returns no text and the value 0, so again only the error flag tells success
    // from failure.
    docx::wasm::put_failure(ret, docx::edit::delete_image(s.package(), s.model(), paragraph, index, std::move(*checked)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_set_background_color(ReturnArea* ret, std::uint32_t handle, Ptr color,
                                                           std::uint32_t color_length) {
  const OwnedInput c(color, color_length);
  with_session(ret, handle, [&](DocxSession& s) {
    // A null colour and an empty one both arrive as an empty text. The package alone is handed
    // over, without the model.
    docx::wasm::put_failure(ret, docx::edit::set_background_color(s.package(), c.text()));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_set_background_image(ReturnArea* ret, std::uint32_t handle, Ptr picture,
                                                           std::uint32_t picture_length, Ptr text,
                                                           std::uint32_t text_length) {
  const OwnedInput p(picture, picture_length), t(text, text_length);
  with_session(ret, handle, [&](DocxSession& s) {
    // The picture is passed as bytes, and the second buffer as a text that is empty when the page
    // gave none.
    docx::wasm::put_failure(ret, docx::edit::set_background_image(s.package(), p.bytes(), t.text()));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_find_and_replace(ReturnArea* ret, std::uint32_t handle, Ptr find,
                                                       std::uint32_t find_length, Ptr replacement,
                                                       std::uint32_t replacement_length, std::uint32_t match_case,
                                                       std::uint32_t regex) {
  const OwnedInput f(find, find_length), r(replacement, replacement_length);
  with_session(ret, handle, [&](DocxSession& s) {
    // An absent replacement counts as an empty one. Both flags are numbers from the page, and
    // anything but 0 turns them on.
    docx::wasm::put_text_result(
        ret, docx::edit::find_and_replace(s.package(), f.text(), r.text(), match_case != 0, regex != 0));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_batch_replace(ReturnArea* ret, std::uint32_t handle, Ptr pairs,
                                                    std::uint32_t pairs_length) {
  const OwnedInput p(pairs, pairs_length);
  with_session(ret, handle, [&](DocxSession& s) {
    // The pairs come in one text, and there are no case or regex flags as in find_and_replace.
    docx::wasm::put_text_result(ret, docx::edit::batch_replace(s.package(), p.text()));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_sections_json(ReturnArea* ret, std::uint32_t handle) {
  with_session(ret, handle, [&](DocxSession& s) {
    // Read from the package on request, with no model passed, as in the defining and unwrapping
    // calls below.
    docx::wasm::put_text_result(ret, docx::edit::sections_json(s.package()));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_define_section(ReturnArea* ret, std::uint32_t handle, Ptr key,
                                                     std::uint32_t key_length, std::uint32_t first,
                                                     std::uint32_t last, Ptr title, std::uint32_t title_length,
                                                     std::uint32_t locked, Ptr selection,
                                                     std::uint32_t selection_length) {
  const OwnedInput k(key, key_length), t(title, title_length), sel(selection, selection_length);
  with_checked_selection(ret, handle, sel, [&](DocxSession& s, std::optional<std::string> selected) {
    // The title is optional: null means that none was given, which differs from an empty title.
    // The key is a plain text, so an absent key arrives as an empty one and is left to the engine
    // to judge.
    docx::wasm::put_text_result(ret, docx::edit::define_section(s.package(), k.text(), first, last, t.optional_text(),
                                                               locked != 0, std::move(selected)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_replace_section(ReturnArea* ret, std::uint32_t handle, Ptr key,
                                                      std::uint32_t key_length, Ptr paragraphs,
                                                      std::uint32_t paragraphs_length, std::uint32_t keep_heading,
                                                      Ptr selection, std::uint32_t selection_length) {
  const OwnedInput k(key, key_length), p(paragraphs, paragraphs_length), sel(selection, selection_length);
  with_checked_selection(ret, handle, sel, [&](DocxSession& s, std::optional<std::string> selected) {
    // Of the calls that work on one section this is the only one given the model as well as the
    // package. A nonzero keep_heading counts as true.
    docx::wasm::put_text_result(ret, docx::edit::replace_section(s.package(), s.model(), k.text(), p.text(),
                                                                keep_heading != 0, std::move(selected)));
  });
}

EMSCRIPTEN_KEEPALIVE void docxsession_unwrap_section(ReturnArea* ret, std::uint32_t handle, Ptr key,
                                                     std::uint32_t key_length, Ptr selection,
                                                     std::uint32_t selection_length) {
  const OwnedInput k(key, key_length), sel(selection, selection_length);
  with_checked_selection(ret, handle, sel, [&](DocxSession& s, std::optional<std::string> selected) {
    // Returns no text: success leaves the area cleared, and a refusal sets the error.
    docx::wasm::put_failure(ret, docx::edit::unwrap_section(s.package(), k.text(), std::move(selected)));
  });
}

}  // extern "C"

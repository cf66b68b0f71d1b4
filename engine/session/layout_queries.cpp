// Layout and the caret queries that answer from the last layout without laying out again.
#include <algorithm>

#include "layout/caret.h"
#include "layout/hit_test.h"
#include "session/docx_session.h"

namespace docx {

// layout_ goes in by reference and outlives the call: the pages left in it are what the four
// queries below answer from, and they measure with its text widths.
Result<std::string> DocxSession::canvas_layout_json(const layout::CanvasLayoutRequest& request) {
  return layout::compute_document_layout_json(package_, model_, request, layout_);
}

std::string DocxSession::caret_box_json(std::uint32_t paragraph, std::uint32_t offset, layout::TextMeasurer* measurer,
                                        std::optional<std::uint32_t> page) {
  if (!layout_.last_layout) return layout::caret_box_json(std::nullopt);
  layout::Measure measure(layout_.widths, measurer);
  // The caret box needs one paragraph, so the geometry is limited to a span that starts and ends
  // with it.
  layout::CaretGeometry geometry(layout_.last_layout->pages, measure, layout::ParagraphSpan{paragraph, paragraph});
  return layout::caret_box_json(geometry.caret_box(paragraph, offset, page));
}

std::string DocxSession::hit_test_json(std::uint32_t page, double x, double y, layout::TextMeasurer* measurer,
                                       bool header_footer) {
  if (!layout_.last_layout) return layout::caret_position_json(std::nullopt);
  layout::Measure measure(layout_.widths, measurer);
  // No span here, since a point on the page may fall in any paragraph.
  layout::CaretGeometry geometry(layout_.last_layout->pages, measure);
  return layout::caret_position_json(
      layout::hit_test(geometry, layout_.last_layout->pages, page, x, y, header_footer));
}

std::string DocxSession::move_vertical_json(std::uint32_t paragraph, std::uint32_t offset, int direction,
                                            double goal_x, layout::TextMeasurer* measurer,
                                            std::optional<std::uint32_t> page) {
  if (!layout_.last_layout) return layout::caret_position_json(std::nullopt);
  layout::Measure measure(layout_.widths, measurer);
  // The line above or below may belong to another paragraph, not known until the move is worked
  // out, so the geometry covers the whole layout.
  layout::CaretGeometry geometry(layout_.last_layout->pages, measure);
  return layout::caret_position_json(layout::move_vertical(geometry, paragraph, offset, direction, goal_x, page));
}

std::string DocxSession::selection_rects_json(layout::CaretPosition from, layout::CaretPosition to,
                                              layout::TextMeasurer* measurer, std::optional<std::uint32_t> page) {
  if (!layout_.last_layout) return layout::selection_rects_json({});
  layout::Measure measure(layout_.widths, measurer);
  // A selection may run backwards, while the span is built lower end first: from paragraph 5 to 2
  // gives first 2 and last 5. std::minmax returns references, which hold here because from and to
  // live to the end of the method.
  const auto [first, last] = std::minmax(from.paragraph, to.paragraph);
  layout::CaretGeometry geometry(layout_.last_layout->pages, measure, layout::ParagraphSpan{first, last});
  return layout::selection_rects_json(geometry.selection_rects(from, to, page));
}

}  // namespace docx

/*
 * Answers caret and selection queries with JSON text. Each query passes through with_geometry,
 * which builds a CaretGeometry for that one call, runs the query on it and drops it; measured
 * widths outlast the call through the context's cache. Queries tied to known paragraphs also pass
 * a span, so that fewer line boxes are built.
 */
#include "layout/caret_queries.h"

#include <algorithm>

#include "layout/caret.h"
#include "layout/hit_test.h"

namespace docx::layout {
namespace {

// Runs `query` with a geometry over the pages, or gives `without` when there is no layout.
template <typename Query>
std::string with_geometry(const CaretContext& context, std::string_view without, Query&& query,
                          std::optional<ParagraphSpan> only = std::nullopt) {
  if (context.pages == nullptr) return std::string(without);
  // Stands in when the context has no cache. The geometry refers to the measurer, so these locals
  // must live until the query returns, and a query must return text rather than pointers to lines.
  WidthCache scratch;
  Measure measure(context.widths != nullptr ? *context.widths : scratch, context.host);
  CaretGeometry geometry(*context.pages, measure, only);
  return query(geometry);
}

}  // namespace

// Passes no span, because a point can fall on any paragraph.
std::string hit_test_json(const CaretContext& context, std::uint32_t page, double x, double y, bool header_footer) {
  return with_geometry(context, "null", [&](CaretGeometry& geometry) {
    return caret_position_json(hit_test(geometry, *context.pages, page, x, y, header_footer));
  });
}

// One paragraph's lines are enough: line_of accepts no others.
std::string caret_box_json(const CaretContext& context, std::uint32_t paragraph, std::uint32_t offset,
                           std::optional<std::uint32_t> page_hint) {
  return with_geometry(
      context, "null",
      [&](CaretGeometry& geometry) { return caret_box_json(geometry.caret_box(paragraph, offset, page_hint)); },
      ParagraphSpan{paragraph, paragraph});
}

// Builds all lines, since a vertical move may leave the paragraph.
std::string move_vertical_json(const CaretContext& context, std::uint32_t paragraph, std::uint32_t offset,
                               int direction, double goal_x, std::optional<std::uint32_t> page_hint) {
  return with_geometry(context, "null", [&](CaretGeometry& geometry) {
    return caret_position_json(move_vertical(geometry, paragraph, offset, direction, goal_x, page_hint));
  });
}

std::string selection_rects_json(const CaretContext& context, std::uint32_t paragraph, std::uint32_t start,
                                 std::uint32_t end) {
  return selection_rects_range_json(context, paragraph, start, paragraph, end, std::nullopt);
}

// The ends may come in either order. selection_rects swaps them itself, but the span must be
// ordered first: 5 to 2 becomes 2..5, while 5..2 would match no line.
std::string selection_rects_range_json(const CaretContext& context, std::uint32_t start_paragraph,
                                       std::uint32_t start_offset, std::uint32_t end_paragraph,
                                       std::uint32_t end_offset, std::optional<std::uint32_t> page_hint) {
  return with_geometry(
      context, "[]",
      [&](CaretGeometry& geometry) {
        return selection_rects_json(
            geometry.selection_rects({start_paragraph, start_offset}, {end_paragraph, end_offset}, page_hint));
      },
      ParagraphSpan{std::min(start_paragraph, end_paragraph), std::max(start_paragraph, end_paragraph)});
}

}  // namespace docx::layout

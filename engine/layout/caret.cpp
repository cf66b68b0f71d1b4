/*
 * Turns the display list of a finished layout into caret geometry and answers questions on it.
 * build_line_boxes flattens the pages into LineBox records, and CaretGeometry looks a position up
 * among them with line_of, then places it with x_of_offset, which relies on prefix_width for the
 * part of a run before the offset; offset_at_x goes the other way. Offsets count code points
 * within a paragraph. The boxes point into the pages and the measurer is held by reference, so
 * both must outlive the geometry.
 */
#include "layout/caret.h"

#include <algorithm>

#include "edit/unicode_text.h"
#include "json/json_writer.h"
#include "model/model_types.h"

namespace docx::layout {
namespace {

// Counts code points because run starts and offsets do; bytes would overshoot, as "después" has 7
// code points but 8 bytes in UTF-8.
std::uint32_t char_count(const TextItemRun& run) {
  return static_cast<std::uint32_t>(edit::code_point_length(run.text));
}

}  // namespace

bool LineBox::is_header_footer() const { return is_header_footer_paragraph(paragraph); }

std::uint32_t LineBox::caret_end() const {
  if (is_last_line || runs == nullptr || runs->empty()) return end;
  const TextItemRun& last = runs->back();
  // An end past the last run's text means the line covers a blank that the run doesn't hold. "abc"
  // at start 0 with end 4 gives 4 > 3, so the caret stops at 3; with end 3 it stays 3.
  return end > last.start + char_count(last) ? end - 1 : end;
}

std::vector<LineBox> build_line_boxes(const std::vector<DisplayPage>& pages, std::optional<ParagraphSpan> only) {
  std::vector<LineBox> boxes;
  for (const DisplayPage& page : pages) {
    for (const DisplayItem& item : page.items) {
      const auto* text = std::get_if<TextItem>(&item);
      // Text items without line metrics have no offset range, so the caret can't reach them.
      if (text == nullptr || !text->line) continue;
      if (only && (text->paragraph_index < only->first || text->paragraph_index > only->last)) continue;
      const LineMetrics& metrics = *text->line;
      LineBox box;
      box.x = text->x;
      box.left = metrics.left;
      box.right = std::max(metrics.right, metrics.left);
      box.top = metrics.top;
      box.height = text->height;
      box.space_extra = metrics.space_extra;
      box.font_size = text->font_size;
      box.font_family = text->font_family;
      // Points at the item's own vector: changing or moving the pages' items afterwards leaves
      // this dangling.
      box.runs = &text->runs;
      box.page = page.page_number;
      box.paragraph = text->paragraph_index;
      box.start = metrics.start;
      box.end = metrics.end;
      box.text_box = metrics.text_box;
      box.is_last_line = text->is_last_line;
      boxes.push_back(std::move(box));
    }
  }
  return boxes;
}

CaretGeometry::CaretGeometry(const std::vector<DisplayPage>& pages, Measure& measure,
                             std::optional<ParagraphSpan> only)
    : measure_(measure), lines_(build_line_boxes(pages, only)) {}

// Width of the run's first `count` code points, as drawn on this line. A tab has no partial width,
// so a nonzero count gives its full laid-out width. A count beyond the text measures the whole
// text, since substr cuts it off.
double CaretGeometry::prefix_width(const LineBox& line, const TextItemRun& run, std::uint32_t count) {
  if (count == 0) return 0.0;
  if (run.is_tab) return run.width;
  const std::u32string points = edit::decode_utf8_text(run.text);
  const std::u32string_view prefix = std::u32string_view(points).substr(0, count);
  const std::string family = run.font_family.value_or(line.font_family);
  const double size = run.font_size.value_or(line.font_size);
  const double width = measure_.width(edit::encode_utf8(prefix), family, size, run.bold, run.italic, run.kerning);
  // Justification widens each U+0020 by space_extra, which the measurer knows nothing of. For "a b
  // c" with 10-wide characters, space_extra 3 and count 4, that is 40 + 2 * 3 = 46.
  const auto blanks = static_cast<double>(std::count(prefix.begin(), prefix.end(), U' '));
  return width + line.space_extra * blanks;
}

double CaretGeometry::x_of_offset(const LineBox& line, std::uint32_t offset) {
  const std::vector<TextItemRun>& runs = *line.runs;
  if (runs.empty()) return line.x;
  if (offset <= runs.front().start) return runs.front().x;
  for (const TextItemRun& run : runs) {
    const std::uint32_t count = char_count(run);
    // The first run that reaches the offset wins, so an offset on the boundary of two runs sits at
    // the right edge of the earlier one.
    if (run.start + count >= offset) return run.x + prefix_width(line, run, offset - run.start);
  }
  const TextItemRun& last = runs.back();
  return last.x + prefix_width(line, last, char_count(last));
}

// Finds the caret offset nearest to x: left of the text gives the first run's start, right of it
// the line's caret_end.
std::uint32_t CaretGeometry::offset_at_x(const LineBox& line, double x) {
  const std::vector<TextItemRun>& runs = *line.runs;
  if (runs.empty()) return line.start;
  if (x <= runs.front().x) return runs.front().start;
  for (const TextItemRun& run : runs) {
    const std::uint32_t count = char_count(run);
    if (run.x + prefix_width(line, run, count) < x) continue;
    std::uint32_t low = 0, high = count;  // largest k with run.x + width(k) <= x
    while (low < high) {
      // Rounds up so that the search ends: with low 0 and high 1, rounding down would give mid 0
      // and `low = mid` would repeat forever.
      const std::uint32_t mid = low + (high - low + 1) / 2;
      if (run.x + prefix_width(line, run, mid) <= x) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    std::uint32_t k = low;
    if (k < count) {
      const double left = run.x + prefix_width(line, run, k);
      const double right = run.x + prefix_width(line, run, k + 1);
      // Snaps to the nearer edge, a tie staying left. For "abc" at x 100 with 10-wide characters,
      // 125 gives k = 2 and 126 gives 3.
      if (x - left > right - x) ++k;
    }
    return run.start + k;
  }
  return line.caret_end();
}

const LineBox* CaretGeometry::line_of(std::uint32_t paragraph, std::uint32_t offset,
                                      std::optional<std::uint32_t> page_hint) const {
  // Header and footer paragraphs can recur on several pages under one number, so the hint picks
  // the copy. Without it the first copy in page order wins; for body paragraphs it is ignored.
  const bool narrow = is_header_footer_paragraph(paragraph) && page_hint.has_value();
  const auto considered = [&](const LineBox& line) {
    return line.paragraph == paragraph && (!narrow || line.page == *page_hint);
  };
  for (const LineBox& line : lines_) {
    if (considered(line) && line.start <= offset && offset < line.end) return &line;
  }
  // Catches what the first pass can't match: the end of a paragraph, and an empty line whose start
  // equals its end.
  for (const LineBox& line : lines_) {
    if (considered(line) && line.end == offset) return &line;
  }
  return nullptr;
}

std::optional<CaretBox> CaretGeometry::caret_box(std::uint32_t paragraph, std::uint32_t offset,
                                                 std::optional<std::uint32_t> page_hint) {
  const LineBox* line = line_of(paragraph, offset, page_hint);
  if (line == nullptr) return std::nullopt;
  // std::clamp needs its upper bound not below the lower one, hence the max.
  const std::uint32_t end = std::max(line->caret_end(), line->start);
  const std::uint32_t clamped = std::clamp(offset, line->start, end);
  return CaretBox{line->page, x_of_offset(*line, clamped), line->top, line->height, line->start, end};
}

std::vector<SelectionRect> CaretGeometry::selection_rects(CaretPosition from, CaretPosition to,
                                                          std::optional<std::uint32_t> page_hint) {
  std::vector<SelectionRect> rects;
  if (from == to) return rects;
  // Orders by paragraph, then offset, so a selection dragged backwards gives the same rectangles.
  if (std::pair(to.paragraph, to.offset) < std::pair(from.paragraph, from.offset)) std::swap(from, to);
  const bool narrow = is_header_footer_paragraph(from.paragraph) && page_hint.has_value();
  for (const LineBox& line : lines_) {
    if (line.paragraph < from.paragraph || line.paragraph > to.paragraph) continue;
    if (narrow && line.page != *page_hint) continue;
    const std::uint64_t start = line.start;
    const std::uint64_t caret_end = line.caret_end();
    const std::uint64_t lower = line.paragraph == from.paragraph ? from.offset : 0;
    // Paragraphs before the last are selected to beyond any 32-bit offset, which is what makes
    // their final line show the tail below.
    const std::uint64_t upper = line.paragraph == to.paragraph ? to.offset : UINT64_MAX;
    // Skips lines the selection doesn't touch, and a line whose start is exactly where the
    // selection ends. An empty line inside the selection passes and gets just the tail.
    if (lower >= upper || upper < start || caret_end < lower || (upper == start && start < caret_end)) continue;
    const double x1 = x_of_offset(line, static_cast<std::uint32_t>(std::max(start, lower)));
    double x2 = x_of_offset(line, static_cast<std::uint32_t>(std::min(upper, caret_end)));
    // Shows a selected line break or wrap blank as a strip of 0.3 of the font size, 6 wide at size
    // 20.
    if (upper > caret_end) x2 += 0.3 * line.font_size;
    if (x2 > x1) rects.push_back({line.page, x1, line.top, x2 - x1, line.height});
  }
  return rects;
}

std::string caret_position_json(const std::optional<CaretPosition>& position) {
  if (!position) return "null";
  json::JsonWriter out;
  out.begin_object().key("paragraph").unsigned_integer(position->paragraph);
  out.key("offset").unsigned_integer(position->offset).end_object();
  return out.take();
}

std::string caret_box_json(const std::optional<CaretBox>& box) {
  if (!box) return "null";
  json::JsonWriter out;
  out.begin_object().key("page").unsigned_integer(box->page);
  out.key("x").number(box->x).key("y").number(box->y).key("height").number(box->height);
  out.key("line_start").unsigned_integer(box->line_start).key("line_end").unsigned_integer(box->line_end);
  out.end_object();
  return out.take();
}

std::string selection_rects_json(const std::vector<SelectionRect>& rects) {
  json::JsonWriter out;
  out.begin_array();
  for (const SelectionRect& rect : rects) {
    out.begin_object().key("page").unsigned_integer(rect.page);
    out.key("x").number(rect.x).key("y").number(rect.y).key("width").number(rect.width);
    out.key("height").number(rect.height).end_object();
  }
  out.end_array();
  return out.take();
}

}  // namespace docx::layout

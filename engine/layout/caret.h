#pragma once
// Caret geometry over the last layout: the caret-reachable lines of the display list, x
// of an offset and offset at an x within a line, the caret box of a position and the
// rectangles of a selection. Nothing is laid out again; partial run widths go through
// the same measurer (and width cache) as the layout.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layout/display_items.h"
#include "layout/text_measure.h"

namespace docx::layout {

struct CaretPosition {
  std::uint32_t paragraph = 0;
  std::uint32_t offset = 0;
  bool operator==(const CaretPosition&) const = default;
};

struct CaretBox {
  std::uint32_t page = 1;
  double x = 0.0, y = 0.0, height = 0.0;
  std::uint32_t line_start = 0, line_end = 0;
};

struct SelectionRect {
  std::uint32_t page = 1;
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

// One caret-reachable line: a text item that carries line metrics.
struct LineBox {
  double x = 0.0;
  double left = 0.0, right = 0.0;  // the band, right never left of left
  double top = 0.0;
  double height = 0.0;
  double space_extra = 0.0;
  double font_size = 0.0;
  std::string font_family;
  const std::vector<TextItemRun>* runs = nullptr;
  std::uint32_t page = 1;
  std::uint32_t paragraph = 0;
  std::uint32_t start = 0, end = 0;
  std::optional<std::array<std::uint32_t, 2>> text_box;
  bool is_last_line = false;

  bool is_header_footer() const;
  // The last offset the caret may take on this line (a wrapped line's trailing blank
  // belongs to the next line).
  std::uint32_t caret_end() const;
};

// Paragraphs first..last (inclusive): a query about a few paragraphs needs only their lines.
struct ParagraphSpan {
  std::uint32_t first = 0, last = 0;
};

// In page order, item order, only those of `only` when given. The boxes point into the
// pages' runs.
std::vector<LineBox> build_line_boxes(const std::vector<DisplayPage>& pages,
                                      std::optional<ParagraphSpan> only = std::nullopt);

class CaretGeometry {
 public:
  CaretGeometry(const std::vector<DisplayPage>& pages, Measure& measure,
                std::optional<ParagraphSpan> only = std::nullopt);

  const std::vector<LineBox>& lines() const { return lines_; }
  double x_of_offset(const LineBox& line, std::uint32_t offset);
  std::uint32_t offset_at_x(const LineBox& line, double x);
  // The line holding the position; a page hint narrows header and footer paragraphs.
  const LineBox* line_of(std::uint32_t paragraph, std::uint32_t offset, std::optional<std::uint32_t> page_hint) const;

  std::optional<CaretBox> caret_box(std::uint32_t paragraph, std::uint32_t offset,
                                    std::optional<std::uint32_t> page_hint);
  std::vector<SelectionRect> selection_rects(CaretPosition from, CaretPosition to,
                                             std::optional<std::uint32_t> page_hint);

 private:
  double prefix_width(const LineBox& line, const TextItemRun& run, std::uint32_t count);

  Measure& measure_;
  std::vector<LineBox> lines_;
};

std::string caret_position_json(const std::optional<CaretPosition>& position);
std::string caret_box_json(const std::optional<CaretBox>& box);
std::string selection_rects_json(const std::vector<SelectionRect>& rects);

}  // namespace docx::layout

#pragma once
// The caret and hit-test session operations as JSON, over the last layout's pages: with
// no layout they answer null (the rectangle queries an empty list) and never lay out.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layout/display_items.h"
#include "layout/text_measure.h"

namespace docx::layout {

struct CaretContext {
  const std::vector<DisplayPage>* pages = nullptr;  // null: no layout yet
  WidthCache* widths = nullptr;                     // the session's width cache
  TextMeasurer* host = nullptr;                     // the page's measurer, when given
};

std::string hit_test_json(const CaretContext& context, std::uint32_t page, double x, double y, bool header_footer);
std::string caret_box_json(const CaretContext& context, std::uint32_t paragraph, std::uint32_t offset,
                           std::optional<std::uint32_t> page_hint);
std::string move_vertical_json(const CaretContext& context, std::uint32_t paragraph, std::uint32_t offset,
                               int direction, double goal_x, std::optional<std::uint32_t> page_hint);
std::string selection_rects_json(const CaretContext& context, std::uint32_t paragraph, std::uint32_t start,
                                 std::uint32_t end);
std::string selection_rects_range_json(const CaretContext& context, std::uint32_t start_paragraph,
                                       std::uint32_t start_offset, std::uint32_t end_paragraph,
                                       std::uint32_t end_offset, std::optional<std::uint32_t> page_hint);

}  // namespace docx::layout

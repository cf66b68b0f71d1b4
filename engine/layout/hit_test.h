#pragma once
// Pointer and arrow-key positions over the last layout: which text position lies under a
// point of a page, and where the caret goes one line up or down.
#include <cstdint>
#include <optional>
#include <vector>

#include "layout/caret.h"
#include "layout/display_items.h"

namespace docx::layout {

// Body hits pick the nearest line (inside a text box when the point is on one); header and
// footer hits only take lines less than 24 px away vertically.
std::optional<CaretPosition> hit_test(CaretGeometry& geometry, const std::vector<DisplayPage>& pages,
                                      std::uint32_t page, double x, double y, bool header_footer);

// direction ≥ 0 moves down. The goal x is kept by the caller across repeated moves.
std::optional<CaretPosition> move_vertical(CaretGeometry& geometry, std::uint32_t paragraph, std::uint32_t offset,
                                           int direction, double goal_x, std::optional<std::uint32_t> page_hint);

}  // namespace docx::layout

#include "layout/hit_test.h"

#include <array>

namespace docx::layout {
namespace {

using TextBoxKey = std::optional<std::array<std::uint32_t, 2>>;

double distance_to_band(double value, double low, double high) {
  if (value < low) return low - value;
  if (value > high) return value - high;
  return 0.0;
}

double dx_of(const LineBox& line, double x) { return distance_to_band(x, line.left, line.right); }
double dy_of(const LineBox& line, double y) { return distance_to_band(y, line.top, line.top + line.height); }

// The topmost editable text box under the point on that page.
TextBoxKey text_box_at(const std::vector<DisplayPage>& pages, std::uint32_t page, double x, double y) {
  for (const DisplayPage& shown : pages) {
    if (shown.page_number != page) continue;
    for (auto it = shown.items.rbegin(); it != shown.items.rend(); ++it) {
      const auto* shape = std::get_if<ShapeItem>(&*it);
      if (shape == nullptr || !shape->editable_text || !shape->paragraph_index || !shape->image_index) continue;
      if (x >= shape->x && x <= shape->x + shape->width && y >= shape->y && y <= shape->y + shape->height) {
        return std::array<std::uint32_t, 2>{*shape->paragraph_index, *shape->image_index};
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CaretPosition> hit_test(CaretGeometry& geometry, const std::vector<DisplayPage>& pages,
                                      std::uint32_t page, double x, double y, bool header_footer) {
  const LineBox* best = nullptr;
  if (header_footer) {
    for (const LineBox& line : geometry.lines()) {
      if (line.page != page || !line.is_header_footer() || dy_of(line, y) >= 24.0) continue;
      if (best == nullptr || dy_of(line, y) < dy_of(*best, y) ||
          (dy_of(line, y) == dy_of(*best, y) && dx_of(line, x) < dx_of(*best, x))) {
        best = &line;
      }
    }
  } else {
    const TextBoxKey key = text_box_at(pages, page, x, y);
    for (const LineBox& line : geometry.lines()) {
      if (line.page != page || line.is_header_footer() || line.text_box != key) continue;
      if (best == nullptr) {
        best = &line;
        continue;
      }
      const double dx = dx_of(line, x), best_dx = dx_of(*best, x);
      const double dy = dy_of(line, y), best_dy = dy_of(*best, y);
      const bool near = dx <= 0.5, best_near = best_dx <= 0.5;
      if (near != best_near) {
        if (near) best = &line;
      } else if (dy < best_dy || (dy == best_dy && dx < best_dx)) {
        best = &line;
      }
    }
  }
  if (best == nullptr) return std::nullopt;
  return CaretPosition{best->paragraph, geometry.offset_at_x(*best, x)};
}

std::optional<CaretPosition> move_vertical(CaretGeometry& geometry, std::uint32_t paragraph, std::uint32_t offset,
                                           int direction, double goal_x, std::optional<std::uint32_t> page_hint) {
  const LineBox* current = geometry.line_of(paragraph, offset, page_hint);
  if (current == nullptr) return std::nullopt;
  const bool down = direction >= 0;
  const auto is_candidate = [&](const LineBox& line) {
    const bool beyond = down ? (line.page > current->page || (line.page == current->page && line.top > current->top + 0.5))
                             : (line.page < current->page || (line.page == current->page && line.top < current->top - 0.5));
    if (!beyond || line.text_box != current->text_box) return false;
    // Headers and footers, notes and the body are regions of their own.
    if (line.is_header_footer() != current->is_header_footer()) return false;
    if (is_note_paragraph(line.paragraph) != is_note_paragraph(current->paragraph)) return false;
    return !current->is_header_footer() || line.page == current->page;
  };
  const auto better = [&](const LineBox& line, const LineBox& chosen) {
    if (down) return line.page < chosen.page || (line.page == chosen.page && line.top < chosen.top);
    return line.page > chosen.page || (line.page == chosen.page && line.top > chosen.top);
  };
  const LineBox* inside = nullptr;
  const LineBox* any = nullptr;
  for (const LineBox& line : geometry.lines()) {
    if (!is_candidate(line)) continue;
    if (any == nullptr || better(line, *any)) any = &line;
    if (dx_of(line, goal_x) == 0.0 && (inside == nullptr || better(line, *inside))) inside = &line;
  }
  const LineBox* target = inside != nullptr ? inside : any;
  if (target == nullptr) return std::nullopt;
  return CaretPosition{target->paragraph, geometry.offset_at_x(*target, goal_x)};
}

}  // namespace docx::layout

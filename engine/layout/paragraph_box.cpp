// Boxes of bordered and shaded paragraphs: one box for a run of paragraphs with the same
// borders, shading and indents, its fill behind their text and its side rules beside them.
#include <algorithm>

#include "layout/fonts.h"
#include "layout/page_builder.h"

namespace docx::layout {

bool has_box(const ParagraphInfo& p) {
  return p.shading || p.borders.top || p.borders.bottom || p.borders.left || p.borders.right;
}

bool same_box(const ParagraphInfo& a, const ParagraphInfo& b) {
  return has_box(a) && a.borders.top == b.borders.top && a.borders.bottom == b.borders.bottom &&
         a.borders.left == b.borders.left && a.borders.right == b.borders.right && a.shading == b.shading &&
         a.indent_left == b.indent_left && a.indent_right == b.indent_right;
}

void PageBuilder::end_box_part(double bottom) {
  const ParagraphInfo& p = *box_->paragraph;
  const double left = box_->x + std::max(p.indent_left, 0.0);
  const double right = box_->x + box_->width - std::max(p.indent_right, 0.0);
  if (p.shading && bottom > box_->top && right > left) {
    ShapeItem fill;
    fill.x = left;
    fill.y = box_->top;
    fill.width = right - left;
    fill.height = bottom - box_->top;
    fill.geometry = "rect";
    fill.fill = normalize_color(*p.shading, "#FFFFFF");
    const std::size_t at = std::min(box_->flow_at, flow_.size());
    flow_.insert(flow_.begin() + static_cast<std::ptrdiff_t>(at), DisplayItem(std::move(fill)));
    // Units of balanced columns keep naming their own items.
    for (ColumnUnit& unit : units_) {
      if (unit.begin >= at) ++unit.begin;
      if (unit.end > at) ++unit.end;
    }
  }
  if (bottom <= box_->rule_top) return;
  if (p.borders.left) {
    const BorderInfo& border = *p.borders.left;
    const double x = std::max(left - 7.0, 10.0);
    flow_.emplace_back(LineItem{x, box_->rule_top + 1.0, x, bottom - 1.0, normalize_color(border.color, "#334155"),
                                std::max(border.sz_px, 2.5)});
  }
  if (p.borders.right) {
    const BorderInfo& border = *p.borders.right;
    const double x = std::min(right + 7.0, geometry().width - 10.0);
    flow_.emplace_back(LineItem{x, box_->rule_top + 1.0, x, bottom - 1.0, normalize_color(border.color, "#334155"),
                                std::max(border.sz_px, 0.75)});
  }
}

void PageBuilder::reopen_box() {
  if (box_) *box_ = ParagraphBox{box_->paragraph, y_, y_, flow_.size(), column_x(), box_->width};
}

}  // namespace docx::layout

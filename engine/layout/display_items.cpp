/*
 * Moves drawing items through one visitor over the variant, and compares table cells field by
 * field.
 */
#include "layout/display_items.h"

namespace docx::layout {
namespace {

struct Shifter {
  double dx, dy;
  void operator()(TextItem& item) const {
    item.x += dx;
    item.y += dy;
    // Runs hold page positions of their own, not offsets from the item, so they must move with it.
    for (TextItemRun& run : item.runs) run.x += dx;
    if (item.line) {
      item.line->top += dy;
      item.line->left += dx;
      item.line->right += dx;
    }
  }
  void operator()(LineItem& item) const {
    item.x1 += dx, item.x2 += dx;
    item.y1 += dy, item.y2 += dy;
  }
  // Takes the kinds placed by x and y; the exact overloads above win for text and lines. A new
  // kind with further coordinates needs its own overload.
  template <typename Boxed>
  void operator()(Boxed& item) const {
    item.x += dx;
    item.y += dy;
  }
};

}  // namespace

// A field added to TableCellItem must be added here too, or cells differing in it compare equal.
bool TableCellItem::operator==(const TableCellItem& o) const {
  const auto same_borders = [](const CellBorders& a, const CellBorders& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
  };
  return table_index == o.table_index && row == o.row && col == o.col && x == o.x && y == o.y && width == o.width &&
         height == o.height && is_header == o.is_header && bg_color == o.bg_color && color == o.color &&
         font_size == o.font_size && font_family == o.font_family && font_weight == o.font_weight && align == o.align &&
         border_color == o.border_color && same_borders(borders, o.borders);
}

void shift_item(DisplayItem& item, double dx, double dy) { std::visit(Shifter{dx, dy}, item); }

}  // namespace docx::layout

#include "layout/display_items.h"

namespace docx::layout {
namespace {

struct Shifter {
  double dx, dy;
  void operator()(TextItem& item) const {
    item.x += dx;
    item.y += dy;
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
  template <typename Boxed>
  void operator()(Boxed& item) const {
    item.x += dx;
    item.y += dy;
  }
};

}  // namespace

void shift_item(DisplayItem& item, double dx, double dy) { std::visit(Shifter{dx, dy}, item); }

}  // namespace docx::layout

#include "layout/hit_test.h"

#include <gtest/gtest.h>

#include "layout/caret_test_pages.h"
#include "model/model_types.h"

namespace docx::layout {
namespace {

using testing::Fixture;
using testing::line_item;

struct HitCase {
  std::string name;
  double x, y;
  bool header_footer;
  std::optional<CaretPosition> expected;
};

TEST(HitTest, PicksLinesByBandThenDistance) {
  Fixture f;
  const std::uint32_t header = HEADER_FOOTER_PARAGRAPH_BASE;
  DisplayPage& page = f.page(1);
  page.items.push_back(line_item(header, 0, 3, 100, 10, {{"hdr", 100, 0}}, true));
  // Two cells side by side: the left one's line is higher than the right one's.
  page.items.push_back(line_item(0, 0, 4, 100, 100, {{"left", 100, 0}}, true, 200));
  page.items.push_back(line_item(1, 0, 5, 210, 130, {{"right", 210, 0}}, true, 400));
  page.items.push_back(line_item(2, 0, 4, 100, 200, {{"body", 100, 0}}, true, 400));
  // A text box with one line, drawn over the body line.
  ShapeItem box;
  box.x = 300, box.y = 190, box.width = 80, box.height = 40;
  box.editable_text = true;
  box.paragraph_index = 2;
  box.image_index = 0;
  page.items.push_back(box);
  TextItem inside = line_item(TEXT_BOX_PARAGRAPH_BASE, 0, 2, 305, 195, {{"tb", 305, 0}}, true, 375);
  inside.line->text_box = std::array<std::uint32_t, 2>{2, 0};
  page.items.push_back(inside);
  CaretGeometry geometry(f.pages, f.measure);

  const std::vector<HitCase> cases = {
      {"left margin: nearest line by height, at its first run", 20, 205, false, CaretPosition{2, 0}},
      {"right cell's band beats the nearer left cell", 250, 105, false, CaretPosition{1, 4}},
      {"inside a character: nearer edge", 114, 105, false, CaretPosition{0, 1}},
      {"past the runs: caret end", 390, 205, false, CaretPosition{2, 4}},
      {"text box hit", 326, 200, false, CaretPosition{TEXT_BOX_PARAGRAPH_BASE, 2}},
      {"header line within 24 px", 112, 45, true, CaretPosition{header, 1}},
      {"header flag far from every header line", 112, 60, true, std::nullopt},
      {"no lines on that page", 0, 0, false, std::nullopt},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t page_number = c.name == "no lines on that page" ? 9 : 1;
    EXPECT_EQ(caret_position_json(hit_test(geometry, f.pages, page_number, c.x, c.y, c.header_footer)),
              caret_position_json(c.expected));
  }
}

TEST(HitTest, VerticalMovesKeepTheGoalAndStopAtTheEnds) {
  Fixture f;
  f.page(1).items.push_back(line_item(0, 0, 6, 100, 50, {{"abcdef", 100, 0}}, true));
  f.page(1).items.push_back(line_item(1, 0, 2, 100, 70, {{"gh", 100, 0}}, true));
  f.page(2).items.push_back(line_item(2, 0, 6, 100, 50, {{"ijklmn", 100, 0}}, true));
  CaretGeometry geometry(f.pages, f.measure);
  struct Case {
    CaretPosition from;
    int direction;
    double goal_x;
    std::optional<CaretPosition> expected;
  };
  const std::vector<Case> cases = {
      {{0, 4}, 1, 140, CaretPosition{1, 2}},   // short line: its end
      {{1, 2}, 1, 140, CaretPosition{2, 4}},   // onto the next page, goal kept
      {{2, 4}, -1, 140, CaretPosition{1, 2}},  // back up
      {{0, 1}, -1, 110, std::nullopt},         // first line
      {{2, 0}, 1, 100, std::nullopt},          // last line of the document
      {{7, 0}, 1, 100, std::nullopt},          // unknown paragraph
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.paragraph) + ":" + std::to_string(c.from.offset));
    EXPECT_EQ(caret_position_json(move_vertical(geometry, c.from.paragraph, c.from.offset, c.direction, c.goal_x,
                                                std::nullopt)),
              caret_position_json(c.expected));
  }
}

}  // namespace
}  // namespace docx::layout

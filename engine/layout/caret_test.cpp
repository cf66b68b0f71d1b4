/*
 * Checks CaretGeometry and its JSON on small hand-built pages instead of a real layout, so that
 * each expected number can be worked out by hand. The fixture supplies the pages and a measurer
 * that makes these characters 10 wide, and add_document fills in the lines shared by the box and
 * selection tests. Results are mostly compared as JSON text, which also pins key order and number
 * format.
 */
#include "layout/caret.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "layout/caret_test_pages.h"
#include "model/model_types.h"

namespace docx::layout {
namespace {

using testing::Fixture;
using testing::line_item;

// Paragraph 0 wraps "abc " / "def"; paragraph 1 is "xy"; a header paragraph on pages 1 and 2.
void add_document(Fixture& f) {
  // The range ends at 4 though the run holds three characters: the wrap blank has an offset but no
  // text, so caret_end gives 3.
  f.page(1).items.push_back(line_item(0, 0, 4, 100, 50, {{"abc", 100, 0}}, false));
  f.page(1).items.push_back(line_item(0, 4, 7, 100, 70, {{"def", 100, 4}}, true));
  f.page(1).items.push_back(line_item(1, 0, 2, 100, 90, {{"xy", 100, 0}}, true));
  // The same paragraph at the same place on both pages, so just the page hint can tell the copies
  // apart.
  f.page(1).items.push_back(line_item(HEADER_FOOTER_PARAGRAPH_BASE, 0, 3, 100, 10, {{"hdr", 100, 0}}, true));
  f.page(2).items.push_back(line_item(HEADER_FOOTER_PARAGRAPH_BASE, 0, 3, 100, 10, {{"hdr", 100, 0}}, true));
}

TEST(Caret, CaretBoxesFollowTheLinesCaretRanges) {
  Fixture f;
  add_document(f);
  CaretGeometry geometry(f.pages, f.measure);
  struct Case {
    std::uint32_t paragraph, offset;
    std::optional<std::uint32_t> hint;
    std::optional<CaretBox> expected;
  };
  const std::uint32_t header = HEADER_FOOTER_PARAGRAPH_BASE;
  // x is the run's x plus 10 per character: offset 3 gives 100 + 30 = 130. Nothing is expected for
  // an offset past the paragraph's end, a paragraph without lines, or a hint naming a page without
  // that header.
  const std::vector<Case> cases = {
      {0, 0, std::nullopt, CaretBox{1, 100, 50, 20, 0, 3}},
      {0, 3, std::nullopt, CaretBox{1, 130, 50, 20, 0, 3}},
      // After the wrapped line's blank: the start of the next line.
      {0, 4, std::nullopt, CaretBox{1, 100, 70, 20, 4, 7}},
      {0, 7, std::nullopt, CaretBox{1, 130, 70, 20, 4, 7}},
      {0, 8, std::nullopt, std::nullopt},
      {5, 0, std::nullopt, std::nullopt},
      {header, 2, std::nullopt, CaretBox{1, 120, 10, 20, 0, 3}},
      {header, 2, 2u, CaretBox{2, 120, 10, 20, 0, 3}},
      {header, 2, 3u, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.paragraph) + ":" + std::to_string(c.offset));
    // The geometry of the paragraph's lines alone answers as the whole one.
    CaretGeometry narrow(f.pages, f.measure, ParagraphSpan{c.paragraph, c.paragraph});
    for (CaretGeometry* g : {&geometry, &narrow}) {
      const auto box = g->caret_box(c.paragraph, c.offset, c.hint);
      // Must stop the test on a mismatch, as the lines below would otherwise compare a box with an
      // absent one.
      ASSERT_EQ(box.has_value(), c.expected.has_value());
      if (!box) continue;
      EXPECT_EQ(caret_box_json(box), caret_box_json(c.expected));
    }
  }
  EXPECT_EQ(caret_box_json(geometry.caret_box(0, 4, std::nullopt)),
            R"({"page":1,"x":100.0,"y":70.0,"height":20.0,"line_start":4,"line_end":7})");
}

TEST(Caret, SelectionRectanglesCoverLinesAndShowTheLineBreakTail) {
  Fixture f;
  add_document(f);
  CaretGeometry geometry(f.pages, f.measure);
  struct Case {
    std::string name;
    CaretPosition from, to;
    std::string expected;
  };
  // Where the selection runs past a line's caret end, the width includes a tail of 0.3 * 20 = 6.
  // From 2 to 5 across the wrap, the first line spans 120 to 130 plus 6, so 16, and the second 100
  // to 110. Starting at a line's end, as in 7, leaves the tail alone.
  const std::vector<Case> cases = {
      {"empty", {0, 2}, {0, 2}, "[]"},
      {"inside one line", {0, 1}, {0, 3}, R"([{"page":1,"x":110.0,"y":50.0,"width":20.0,"height":20.0}])"},
      {"reversed ends", {0, 3}, {0, 1}, R"([{"page":1,"x":110.0,"y":50.0,"width":20.0,"height":20.0}])"},
      {"across the wrap",
       {0, 2},
       {0, 5},
       R"([{"page":1,"x":120.0,"y":50.0,"width":16.0,"height":20.0},{"page":1,"x":100.0,"y":70.0,"width":10.0,"height":20.0}])"},
      {"to the start of the next paragraph: tail, nothing on the next",
       {0, 5},
       {1, 0},
       R"([{"page":1,"x":110.0,"y":70.0,"width":26.0,"height":20.0}])"},
      {"whole next paragraph", {0, 7}, {1, 2},
       R"([{"page":1,"x":130.0,"y":70.0,"width":6.0,"height":20.0},{"page":1,"x":100.0,"y":90.0,"width":20.0,"height":20.0}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selection_rects_json(geometry.selection_rects(c.from, c.to, std::nullopt)), c.expected);
    // Orders the paragraphs for the span. minmax returns references, which is fine here because
    // they point into c, alive for the whole iteration.
    const auto [first, last] = std::minmax(c.from.paragraph, c.to.paragraph);
    CaretGeometry narrow(f.pages, f.measure, ParagraphSpan{first, last});
    EXPECT_EQ(selection_rects_json(narrow.selection_rects(c.from, c.to, std::nullopt)), c.expected);
  }
}

TEST(Caret, PartialWidthsAddJustificationAndReuseTheWidthCache) {
  Fixture f;
  TextItem item = line_item(0, 0, 5, 0, 0, {{"a b c", 0, 0}}, true);
  // Mimics a justified line: each blank is drawn 3 wider than the measurer reports.
  item.line->space_extra = 3.0;
  f.page(1).items.push_back(item);
  CaretGeometry geometry(f.pages, f.measure);
  // The prefix "a b " is 4 * 10 wide and holds two blanks, so 40 + 2 * 3 = 46.
  EXPECT_EQ(geometry.x_of_offset(geometry.lines()[0], 4), 46.0);
  // Taken after the first query, so the check doesn't depend on how many measurements that one
  // needed; repeating it must add none.
  const int calls = f.host.calls;
  EXPECT_EQ(geometry.x_of_offset(geometry.lines()[0], 4), 46.0);
  EXPECT_EQ(f.host.calls, calls);
}

// An absent box or position is written as null, while a selection without rectangles stays an
// array, so a reader can loop over it without a special case.
TEST(Caret, JsonOfAbsentResults) {
  EXPECT_EQ(caret_box_json(std::nullopt), "null");
  EXPECT_EQ(caret_position_json(std::nullopt), "null");
  EXPECT_EQ(caret_position_json(CaretPosition{6, 1}), R"({"paragraph":6,"offset":1})");
  EXPECT_EQ(selection_rects_json({}), "[]");
}

}  // namespace
}  // namespace docx::layout

/*
 * Checks layout_paragraph by laying small paragraphs out with a measurer of fixed character
 * widths, so the expected positions can be worked out by hand. The tests go through Fixture, which
 * places the paragraph at x = 10, and so the expected x values carry that offset. They then read
 * the returned lines: their text ranges, runs, heights, baselines and break flags. Ranges are also
 * checked as a whole with expect_tiles, which walks the lines in order.
 */
#include "layout/line_layout.h"

#include <gtest/gtest.h>

#include "layout/layout_test_support.h"

namespace docx::layout {
namespace {

using testing::FixedMeasurer;
using testing::paragraph;

// The member order matters: measure is built from cache and host, and members are initialised in
// the order they are declared.
struct Fixture {
  FixedMeasurer host;
  WidthCache cache;
  Measure measure{cache, &host};
  LaidOutParagraph run(const ParagraphInfo& p, double width, const std::vector<LineBand>& bands = {}) {
    return layout_paragraph(p, 10.0, width, std::nullopt, measure, bands);
  }
};

// Line ranges cover the paragraph's text without gaps or overlaps.
void expect_tiles(const LaidOutParagraph& laid, std::uint32_t length) {
  // Where the next line has to start. A gap or an overlap shows up as a mismatch with the
  // following line's start, and text lost at the end shows up in the final check against length.
  std::uint32_t next = 0;
  for (const Line& line : laid.lines) {
    EXPECT_EQ(line.start, next);
    EXPECT_GE(line.end, line.start);
    next = line.end;
  }
  EXPECT_EQ(next, length);
}

TEST(LineLayout, GreedyFillingKeepsTheSpaceAtTheLineEnd) {
  Fixture f;  // 16 px text: 8 px per character
  const ParagraphInfo p = paragraph(0, "aaaa bbbb cccc");
  const LaidOutParagraph laid = f.run(p, 100.0);
  // An ASSERT, not an EXPECT: the checks below index the lines, which must not happen when the
  // count is wrong.
  ASSERT_EQ(laid.lines.size(), 2u);
  // All three words would need 14 × 8 = 112 px, so the third moves down. The blank before it stays
  // here, which makes the second line start at offset 10.
  EXPECT_EQ(laid.lines[0].text, "aaaa bbbb ");
  EXPECT_EQ(laid.lines[1].text, "cccc");
  EXPECT_FALSE(laid.lines[0].is_last);
  EXPECT_TRUE(laid.lines[1].is_last);
  EXPECT_EQ(laid.lines[0].x, 10.0);
  expect_tiles(laid, 14);
}

TEST(LineLayout, WordWiderThanTheColumnIsCutByCharacters) {
  Fixture f;
  const ParagraphInfo p = paragraph(0, std::string(300, 'x'));
  const LaidOutParagraph laid = f.run(p, 200.0);
  ASSERT_EQ(laid.lines.size(), 12u);  // 25 characters of 8 px per line
  std::string joined;
  for (const Line& line : laid.lines) {
    EXPECT_LE(line.natural_width, 200.0);
    joined += line.text;
  }
  EXPECT_EQ(joined, p.text);
  expect_tiles(laid, 300);
}

TEST(LineLayout, TabsAdvanceToTheNextMultipleOf48) {
  struct Case {
    double point_size;  // one character is point size × 4/3 × 0.5 wide
    const char* text;
    double tab_width;
  };
  // At 70.5 pt a character is 47 px wide, which leaves 1 px to the stop at 48. At 36 pt "aa" ends
  // exactly on 48, and the tab goes on to 96 instead of shrinking to nothing. Stops count from the
  // paragraph's left edge, not from x = 0.
  const Case cases[] = {{70.5, "a\tb", 1.0}, {36.0, "aa\tb", 48.0}, {12.0, "\tb", 48.0}, {12.0, "aaa\tb", 24.0}};
  for (const Case& c : cases) {
    Fixture f;
    ParagraphInfo p = paragraph(0, c.text);
    p.font_size = c.point_size;
    const LaidOutParagraph laid = f.run(p, 600.0);
    ASSERT_EQ(laid.lines.size(), 1u);
    const auto& runs = laid.lines[0].runs;
    const auto tab = std::find_if(runs.begin(), runs.end(), [](const TextItemRun& r) { return r.text == "\t"; });
    // Stops the test before the iterator is dereferenced below.
    ASSERT_NE(tab, runs.end()) << c.text;
    EXPECT_DOUBLE_EQ(tab->width, c.tab_width) << c.text;
  }
}

TEST(LineLayout, AlignmentAndJustificationIgnoreTrailingBlanks) {
  struct Case {
    const char* align;
    double first_x;
    double first_extra;
  };
  // First line "aaaa bbbb " in 100 px: 72 px visible, one inner blank.
  const Case cases[] = {{"left", 10.0, 0.0}, {"right", 38.0, 0.0}, {"center", 24.0, 0.0}, {"both", 10.0, 28.0}};
  for (const Case& c : cases) {
    Fixture f;
    ParagraphInfo p = paragraph(0, "aaaa bbbb cccc");
    p.align = c.align;
    const LaidOutParagraph laid = f.run(p, 100.0);
    ASSERT_EQ(laid.lines.size(), 2u);
    // The free room is 100 - 72 = 28 px: right alignment shifts the line by all of it (10 + 28),
    // centring by half (10 + 14), and justification leaves x alone and gives the 28 px to the
    // single inner blank.
    EXPECT_DOUBLE_EQ(laid.lines[0].x, c.first_x) << c.align;
    EXPECT_DOUBLE_EQ(laid.lines[0].space_extra, c.first_extra) << c.align;
    EXPECT_EQ(laid.lines[1].space_extra, 0.0) << "the last line is never justified";
  }
}

TEST(LineLayout, JustifiedRunsCarryTheExtraOfTheBlanksBeforeThem) {
  Fixture f;
  ParagraphInfo p = paragraph(0, "aa ");
  RunInfo bold;
  // The long word is 96 px wide, so it cannot follow the 48 px of "aa bb " and the first line is
  // one that gets justified.
  bold.text = "bb cccccccccccc";
  bold.bold = true;
  p.runs.push_back(bold);
  // The paragraph's text has to stay equal to its runs joined together, so it grows with each run
  // added.
  p.text += bold.text;
  p.align = "both";
  const LaidOutParagraph laid = f.run(p, 100.0);
  ASSERT_GE(laid.lines.size(), 2u);
  const Line& first = laid.lines[0];
  ASSERT_EQ(first.runs.size(), 2u);
  // "aa bb " visible 40 px, one inner blank: 60 px extra.
  EXPECT_DOUBLE_EQ(first.space_extra, 60.0);
  // The run starts after "aa " (24 px), and the blank in there has already taken the 60 px of
  // extra room.
  EXPECT_DOUBLE_EQ(first.runs[1].x, 10.0 + 24.0 + 60.0);
}

// Exact and at-least heights keep the text at the bottom of the line; a multiple adds its
// room below the text (which may hang past a page's bottom) and comes in whole twips.
TEST(LineLayout, LineHeightRules) {
  struct Case {
    std::optional<double> exact, at_least, multiple;
    double expected;
    double hang = 0.0;
  };
  const double natural = 40.0 * (0.938 + 0.212);  // 30 pt Arial: 690 twips
  // Rules are in points and results in pixels: exactly 12 pt gives 16 px although the text needs
  // 46, while at least 6 pt (8 px) is below 46 and changes nothing.
  const Case cases[] = {{12.0, {}, {}, 16.0},
                        {{}, 60.0, {}, 80.0},
                        {{}, 6.0, {}, natural},
                        {{}, {}, 2.0, 2 * natural, natural},
                        {{}, {}, 1.08, 745.0 / 15.0, 745.0 / 15.0 - natural}};  // 745.2 twips
  for (const Case& c : cases) {
    Fixture f;
    ParagraphInfo p = paragraph(0, "Hola");
    p.font_size = 30.0;
    p.line_exact = c.exact;
    p.line_at_least = c.at_least;
    p.line_spacing = c.multiple;
    const LaidOutParagraph laid = f.run(p, 400.0);
    EXPECT_NEAR(laid.lines[0].height, c.expected, 1e-9);
    EXPECT_NEAR(laid.lines[0].hang, c.hang, 1e-9);
    // The descent, 40 × 0.212 = 8.48 px, lies between the baseline and the hang. With double
    // spacing that is 92 - 46 - 8.48 = 37.52, the same baseline as in a single-spaced line.
    EXPECT_NEAR(laid.lines[0].baseline, c.expected - c.hang - 40.0 * 0.212, 1e-9);
  }
}

TEST(LineLayout, LineHeightFollowsTheLargestRunAndTallPictures) {
  Fixture f;
  ParagraphInfo p = paragraph(0, "small ");
  RunInfo big;
  big.text = "BIG";
  big.font_size = 24.0;
  p.runs.push_back(big);
  p.text += "BIG";
  const LaidOutParagraph laid = f.run(p, 400.0);
  EXPECT_NEAR(laid.lines[0].height, 32.0 * (0.938 + 0.212), 1e-9);

  ParagraphInfo pictured = paragraph(1, "ab");
  ImageRef image;
  image.width = 30;
  image.height = 50;
  image.offset = 1;
  pictured.images.push_back(image);
  const LaidOutParagraph with_picture = f.run(pictured, 400.0);
  const Line& line = with_picture.lines[0];
  // The picture stands on the baseline, so its 50 px replace the smaller text ascent, and the
  // text's descent is still added below.
  EXPECT_DOUBLE_EQ(line.baseline, 50.0);
  EXPECT_NEAR(line.height, 50.0 + 16.0 * 0.212, 1e-9);
  ASSERT_EQ(line.pictures.size(), 1u);
  EXPECT_DOUBLE_EQ(line.pictures[0].x, 18.0);  // after "a"
  // The picture at offset 1 cuts the text into "a" and "b", and the second run starts after the
  // picture's 30 px.
  ASSERT_EQ(line.runs.size(), 2u);
  EXPECT_DOUBLE_EQ(line.runs[1].x, 18.0 + 30.0);
}

TEST(LineLayout, ListLabelPlacesTheText) {
  struct Case {
    const char* label;
    double left, first;
    double text_start;
  };
  // The label "1." is 16 px wide; a label without a blank adds 3.2 px.
  const Case cases[] = {{"1.", 36, -24, 36}, {"1.", 0, 0, 48}, {"1. ", 0, 0, 24}, {"1.", 20, -10, 48}};
  for (const Case& c : cases) {
    Fixture f;
    ParagraphInfo p = paragraph(0, "texto");
    RunInfo label;
    label.text = c.label;
    p.list_label = label;
    p.indent_left = c.left;
    p.indent_first_line = c.first;
    const LaidOutParagraph laid = f.run(p, 400.0);
    ASSERT_TRUE(laid.label);
    EXPECT_DOUBLE_EQ(laid.label->x, 10.0 + std::max(c.left + c.first, 0.0)) << c.label;
    // With indents 36 and -24 the label spans 12 to 31.2, short of the left indent, so the text
    // starts at 36. With 20 and -10 it ends at 29.2, past the indent, and the text moves to the
    // tab stop at 48. A label ending in a blank is followed directly by the text.
    EXPECT_DOUBLE_EQ(laid.lines[0].x, 10.0 + c.text_start) << c.label << " " << c.left;
  }
}

TEST(LineLayout, BreaksEndLinesAndAFinalBreakLeavesAnEmptyLine) {
  Fixture f;
  const ParagraphInfo p = paragraph(0, "uno\fdos\n");
  const LaidOutParagraph laid = f.run(p, 400.0);
  ASSERT_EQ(laid.lines.size(), 3u);
  EXPECT_EQ(laid.lines[0].text, "uno");
  // The break character counts in the line's range but not in its text, so "uno" covers offsets 0
  // to 4.
  EXPECT_EQ(laid.lines[0].end, 4u);
  EXPECT_TRUE(laid.lines[0].page_break_after);
  EXPECT_FALSE(laid.lines[1].page_break_after);
  EXPECT_EQ(laid.lines[2].text, "");
  EXPECT_EQ(laid.lines[2].start, 8u);
  EXPECT_TRUE(laid.lines[2].is_last);
  expect_tiles(laid, 8);

  // A final page break keeps the paragraph's mark on its own line, unless the settings split them.
  ParagraphInfo paged = paragraph(1, "uno\f");
  const LaidOutParagraph kept = f.run(paged, 400.0);
  ASSERT_EQ(kept.lines.size(), 1u);
  EXPECT_TRUE(kept.lines[0].page_break_after);
  EXPECT_TRUE(kept.lines[0].is_last);
  paged.split_page_break_mark = true;
  EXPECT_EQ(f.run(paged, 400.0).lines.size(), 2u);

  const LaidOutParagraph empty = f.run(paragraph(2, ""), 400.0);
  // An empty paragraph still gives one line with a height, so it takes up room.
  ASSERT_EQ(empty.lines.size(), 1u);
  EXPECT_GT(empty.lines[0].height, 0.0);
}

TEST(LineLayout, BandsNarrowRowsAndSplitRowsShareABaseline) {
  Fixture f;
  const ParagraphInfo p = paragraph(0, "aaaa bbbb cccc dddd eeee ffff gggg");
  const std::vector<LineBand> bands{{0.0, 200.0, 0.0, false}, {250.0, 0.0, 0.0, true}};
  const LaidOutParagraph laid = f.run(p, 400.0, bands);
  ASSERT_GE(laid.lines.size(), 2u);
  EXPECT_DOUBLE_EQ(laid.lines[0].max_width, 200.0);
  EXPECT_DOUBLE_EQ(laid.lines[1].x, 260.0);
  // The first row must not move y, because the second is drawn beside it; this is also why their
  // baselines have to agree.
  EXPECT_EQ(laid.lines[0].advance, 0.0);
  EXPECT_EQ(laid.lines[0].baseline, laid.lines[1].baseline);
}

}  // namespace
}  // namespace docx::layout

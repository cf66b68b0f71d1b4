/*
 * Checks table layout end to end: a test builds a TableInfo in memory, runs it through lay_out and
 * compares the boxes and text items on the resulting pages with hand-computed pixel values.
 * grid_table and cell make the input, the test then changes the fields it is about, and cells_of
 * and text_items pull the output back out of the pages. Expected positions rest on the page of
 * plain_info, whose content starts at 96 px, ends at 960 px and is 624 px wide, and on one line of
 * text being kLine high. A change to those shared defaults therefore moves the expected numbers in
 * many tests at once.
 */
#include <gtest/gtest.h>

#include <optional>

#include "layout/layout_test_support.h"
#include "layout/page_layout.h"

namespace docx::layout {
namespace {

using testing::lay_out;
using testing::paragraph;
using testing::plain_info;
using testing::text_items;

// Height of one line of 16 px text, 18.4 px; row heights below are sums of this value.
constexpr double kLine = 16.0 * (0.938 + 0.212);

TableCellInfo cell(std::uint32_t index, std::string text) {
  TableCellInfo c;
  c.paragraphs.push_back(paragraph(index, std::move(text)));
  return c;
}

// Paragraph indices run row by row from 0, so cell (r, c) gets r * cols + c and the text "c"
// followed by r and c: in a 2 by 2 table the last cell has index 3 and text "c11". Paragraphs a
// test adds need indices outside that range to stay distinct. An empty grid leaves the table
// without column widths.
TableInfo grid_table(int rows, int cols, std::vector<double> grid = {}) {
  TableInfo table;
  table.grid_cols = std::move(grid);
  std::uint32_t index = 0;
  for (int r = 0; r < rows; ++r) {
    TableRowInfo row;
    for (int c = 0; c < cols; ++c) row.cells.push_back(cell(index++, "c" + std::to_string(r) + std::to_string(c)));
    table.rich_rows.push_back(std::move(row));
  }
  return table;
}

// Returns copies in item order, so the result outlives a temporary layout. text_items hands out
// pointers to items instead, which is why tests that use it keep the layout in a named variable.
std::vector<TableCellItem> cells_of(const DisplayPage& page) {
  std::vector<TableCellItem> out;
  for (const DisplayItem& item : page.items)
    if (const auto* c = std::get_if<TableCellItem>(&item)) out.push_back(*c);
  return out;
}

// Grid widths are in twips, 15 to a pixel, so three columns of 2000 need 400 px. That fits in 600
// px and stays at 133.33 px a column; in 350 px each column shrinks by 350/400 to 116.67 px.
TEST(TableLayout, GridWidthsScaleOnlyWhenWiderThanThePage) {
  struct Case {
    double page_width;
    double column;
  };
  const Case cases[] = {{800, 2000.0 / 15}, {550, 350.0 / 3}};  // printable 600 and 350
  for (const Case& c : cases) {
    DocumentInfo info = plain_info();
    info.page_setup.width = c.page_width;
    info.page_setup.margin_left = info.page_setup.margin_right = 100;
    const DocumentLayout layout = lay_out({grid_table(1, 3, {2000, 2000, 2000})}, info);
    const auto cells = cells_of(layout.pages[0]);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_NEAR(cells[1].width, c.column, 1e-9);
    EXPECT_NEAR(cells[2].x, 100 + 2 * c.column, 1e-9);
  }
}

TEST(TableLayout, CellsBeyondTheGridShareThePrintableWidth) {
  TableInfo table = grid_table(1, 3, {2000, 2000, 2000});
  // The grid has three columns, so this fourth cell has no width of its own. It gets the printable
  // width divided by the row's four cells, 156 px, and starts where the three 133.33 px columns
  // end.
  table.rich_rows[0].cells.push_back(cell(9, "extra"));
  const auto cells = cells_of(lay_out({table}, plain_info()).pages[0]);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_DOUBLE_EQ(cells[3].width, 624.0 / 4);
  EXPECT_DOUBLE_EQ(cells[3].x, 96.0 + 400.0);
}

TEST(TableLayout, DarkShadingTurnsDefaultTextWhite) {
  struct Case {
    const char* shading;
    const char* color;
  };
  const Case cases[] = {{"1F3864", "#FFFFFF"}, {"FFFF00", "#000000"}};
  for (const Case& c : cases) {
    TableInfo table = grid_table(1, 1);
    table.rich_rows[0].cells[0].bg_color = c.shading;
    const DocumentLayout layout = lay_out({table}, plain_info());
    const auto items = text_items(layout.pages[0]);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->color, c.color);
    EXPECT_EQ(cells_of(layout.pages[0])[0].bg_color, "#" + std::string(c.shading));
  }
}

TEST(TableLayout, BordersComeFromTheCellThenTheTable) {
  TableInfo table = grid_table(2, 2);
  table.borders.top = BorderInfo{"single", "111111", 1, 0};
  table.borders.inside_h = BorderInfo{"single", "222222", 1, 0};
  // A "nil" border counts as set but draws nothing, so the cell must report no right border at
  // all.
  table.borders.inside_v = BorderInfo{"nil", "", 0, 0};
  table.borders.left = BorderInfo{"single", "333333", 1, 0};
  table.rich_rows[1].cells[1].borders.top = BorderInfo{"double", "444444", 2, 0};
  // Cells come out row by row: 0 and 1 are the first row, 2 and 3 the second. Cell 2 takes its top
  // from inside_h, while cell 3 has its own top border, which wins. The table sets no bottom
  // border, so cell 3 has none.
  const auto cells = cells_of(lay_out({table}, plain_info()).pages[0]);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0].borders.top->color, "111111");
  EXPECT_EQ(cells[0].borders.bottom->color, "222222");
  EXPECT_EQ(cells[0].borders.left->color, "333333");
  EXPECT_FALSE(cells[0].borders.right) << "nil is no border";
  EXPECT_EQ(cells[2].borders.top->color, "222222");
  EXPECT_EQ(cells[3].borders.top->color, "444444");
  EXPECT_FALSE(cells[3].borders.bottom);
}

TEST(TableLayout, RowHeightsExactAndMinimum) {
  TableInfo table = grid_table(2, 1);
  // The text is held both by the paragraph and by its run, so both must change together. Three
  // lines need 55.2 px, yet the exact height keeps the row at 20.
  table.rich_rows[0].cells[0].paragraphs[0].text = table.rich_rows[0].cells[0].paragraphs[0].runs[0].text = "a\nb\nc";
  table.rich_rows[0].height_px = 20;
  table.rich_rows[0].height_rule = "exact";
  // One line needs only 18.4 px, so the minimum of 50 decides.
  table.rich_rows[1].height_px = 50;
  table.rich_rows[1].height_rule = "atLeast";
  const auto cells = cells_of(lay_out({table}, plain_info()).pages[0]);
  EXPECT_DOUBLE_EQ(cells[0].height, 20);
  EXPECT_DOUBLE_EQ(cells[1].y, 96 + 20);
  EXPECT_DOUBLE_EQ(cells[1].height, 50);
}

// Rows are as tall as their text: no room above or below it unless the table or the cell
// asks for some, and a rule above a cell (or below a cell of the last row) takes its width.
TEST(TableLayout, RowsHoldTheirTextTheirMarginsAndTheRulesAboveThem) {
  struct Case {
    const char* name;
    std::optional<double> table_top, table_bottom, cell_top;
    double top_rule, inside_rule, bottom_rule;
    double first_row, second_row;  // heights
  };
  const Case cases[] = {
      {"bare", {}, {}, {}, 0, 0, 0, kLine, kLine},
      {"table margins", 4.0, 6.0, {}, 0, 0, 0, kLine + 10, kLine + 10},
      {"cell margin wins", 4.0, {}, 1.0, 0, 0, 0, kLine + 1, kLine + 4},
      {"rules", {}, {}, {}, 2, 1, 3, kLine + 2, kLine + 1 + 3},
  };
  for (const Case& c : cases) {
    TableInfo table = grid_table(2, 1);
    table.cell_margins.top = c.table_top;
    table.cell_margins.bottom = c.table_bottom;
    table.rich_rows[0].cells[0].margins.top = c.cell_top;
    // A zero width leaves the border unset rather than setting one of no width.
    if (c.top_rule > 0) table.borders.top = BorderInfo{"single", "000000", c.top_rule, 0};
    if (c.inside_rule > 0) table.borders.inside_h = BorderInfo{"single", "000000", c.inside_rule, 0};
    if (c.bottom_rule > 0) table.borders.bottom = BorderInfo{"single", "000000", c.bottom_rule, 0};
    const DocumentLayout layout = lay_out({table}, plain_info());
    const auto cells = cells_of(layout.pages[0]);
    ASSERT_EQ(cells.size(), 2u) << c.name;
    EXPECT_DOUBLE_EQ(cells[0].height, c.first_row) << c.name;
    EXPECT_DOUBLE_EQ(cells[1].y, cells[0].y + c.first_row) << c.name;
    EXPECT_DOUBLE_EQ(cells[1].height, c.second_row) << c.name;
    const auto items = text_items(layout.pages[0]);
    ASSERT_EQ(items.size(), 2u) << c.name;
    // Same precedence as the layout: the cell's margin, else the table's, else none, with the top
    // rule added. For "cell margin wins" that is 1, not 4 or 5.
    const double first_top = c.cell_top.value_or(c.table_top.value_or(0.0)) + c.top_rule;
    EXPECT_DOUBLE_EQ(items[0]->line->top, cells[0].y + first_top) << c.name;
  }
}

TEST(TableLayout, VerticalMergeDrawsOneBoxAndItsTextOnce) {
  TableInfo table = grid_table(3, 2);
  table.rich_rows[0].cells[0].v_merge = "restart";
  table.rich_rows[1].cells[0].v_merge = "continue";
  table.rich_rows[2].cells[0].v_merge = "continue";
  const DocumentLayout layout = lay_out({table}, plain_info());
  const auto cells = cells_of(layout.pages[0]);
  ASSERT_EQ(cells.size(), 4u);  // the merged box and three plain cells
  // Looks the merged box up by column, so the test doesn't depend on where it falls among the
  // items.
  const auto merged = std::find_if(cells.begin(), cells.end(), [](const TableCellItem& c) { return c.col == 0; });
  const double row = kLine;
  EXPECT_DOUBLE_EQ(merged->height, 3 * row);
  int texts = 0;
  for (const TextItem* item : text_items(layout.pages[0])) texts += item->text == "c00";
  EXPECT_EQ(texts, 1);
}

TEST(TableLayout, MergedCellSplitByAPageGivesTwoBoxesAndTextOnce) {
  std::vector<BodyElement> body;
  // At 18.4 px each the filler takes 828 of the 864 px between the margins. The first table row
  // still fits, leaving 17.6 px, while the 850 px row fits only on a fresh page.
  for (std::uint32_t i = 0; i < 45; ++i) body.emplace_back(paragraph(100 + i, "relleno"));
  TableInfo table = grid_table(3, 2);
  table.rich_rows[0].cells[0].v_merge = "restart";
  table.rich_rows[1].cells[0].v_merge = "continue";
  // The second row does not fit below the filler: the merged cell goes on on the next page.
  table.rich_rows[1].height_px = 850;
  body.emplace_back(table);
  const DocumentLayout layout = lay_out(body, plain_info());
  ASSERT_GE(layout.pages.size(), 2u);
  int boxes = 0, texts = 0;
  for (const DisplayPage& page : layout.pages) {
    // Both pieces of the merged box carry the row and column of the cell that starts the merge.
    // The third row isn't merged, so its first cell has row 2 and isn't counted.
    for (const TableCellItem& c : cells_of(page)) boxes += c.row == 0 && c.col == 0;
    for (const TextItem* item : text_items(page)) texts += item->text == "c00";
  }
  EXPECT_EQ(boxes, 2);
  EXPECT_EQ(texts, 1);
}

TEST(TableLayout, HeaderRowsRepeatOnlyWhenShortEnough) {
  for (const bool tall_header : {false, true}) {
    // Eighty rows of at least 18.4 px need over 1472 px, which guarantees a second page.
    TableInfo table = grid_table(80, 1);
    table.rich_rows[0].is_header = true;
    table.rich_rows[0].height_px = tall_header ? 500 : 30;
    const DocumentLayout layout = lay_out({table}, plain_info());
    ASSERT_GE(layout.pages.size(), 2u);
    for (std::size_t p = 1; p < layout.pages.size(); ++p) {
      const auto cells = cells_of(layout.pages[p]);
      const bool repeated = cells.front().row == 0;
      EXPECT_EQ(repeated, !tall_header) << p;
      if (repeated) {
        EXPECT_TRUE(cells.front().is_header);
        EXPECT_FALSE(text_items(layout.pages[p]).front()->line) << "the caret never enters repeated headers";
      }
    }
  }
}

TEST(TableLayout, RowTallerThanAPageIsCutBetweenLines) {
  TableInfo table = grid_table(1, 2);
  std::string text;
  for (int i = 0; i < 120; ++i) text += "linea\n";
  table.rich_rows[0].cells[0].paragraphs[0].text = table.rich_rows[0].cells[0].paragraphs[0].runs[0].text = text;
  const DocumentLayout layout = lay_out({table}, plain_info());
  ASSERT_GE(layout.pages.size(), 3u);
  int lines = 0;
  for (const DisplayPage& page : layout.pages) {
    for (const TextItem* item : text_items(page)) {
      // Skips the neighbouring cell, whose paragraph has index 1.
      if (item->paragraph_index != 0) continue;
      ++lines;
      EXPECT_LE(item->line->top + item->height, 960.0 + 0.01) << "page " << page.page_number;
      EXPECT_GE(item->line->top, 96.0);
    }
    for (const TableCellItem& c : cells_of(page)) EXPECT_LE(c.y + c.height, 960.0 + 0.01);
  }
  EXPECT_EQ(lines, 121);  // 120 lines and the empty one after the last break
}

TEST(TableLayout, NestedTableParagraphsAreLaidOutInsideTheirCell) {
  TableInfo table = grid_table(1, 2, {3000, 3000});
  table.rich_rows[0].cells[0].paragraphs.push_back(paragraph(5, "anidada"));
  const DocumentLayout layout = lay_out({table}, plain_info());
  const auto cells = cells_of(layout.pages[0]);
  const TextItem* nested = nullptr;
  for (const TextItem* item : text_items(layout.pages[0]))
    if (item->text == "anidada") nested = item;
  ASSERT_NE(nested, nullptr);
  EXPECT_GE(nested->x, cells[0].x);
  EXPECT_LE(nested->x + nested->width, cells[0].x + cells[0].width);
  // The added paragraph stacks under "c00", making the row two lines high.
  EXPECT_DOUBLE_EQ(cells[0].height, 2 * kLine);
}

TEST(TableLayout, ParagraphAfterATableAddsOnlyItsOwnSpaceBefore) {
  ParagraphInfo before = paragraph(10, "antes");
  // Paragraph spacing is in points: 12 pt becomes 16 px above the table, and the 6 pt below
  // becomes 8 px.
  before.space_after = 12;
  ParagraphInfo after = paragraph(11, "después");
  after.space_before = 6;
  const DocumentLayout layout = lay_out({before, grid_table(1, 1), after}, plain_info());
  const auto cells = cells_of(layout.pages[0]);
  EXPECT_DOUBLE_EQ(cells[0].y, 96 + kLine + 16);
  const auto items = text_items(layout.pages[0]);
  EXPECT_DOUBLE_EQ(items.back()->line->top, cells[0].y + cells[0].height + 8);
}

}  // namespace
}  // namespace docx::layout

// Placement rules as word processors apply them, checked on documents written as Word
// writes them: the room between paragraphs and inside table cells.
#include <gtest/gtest.h>

#include "layout/testing/word_package.h"

namespace docx::layout {
namespace {

using testing::find_text;
using testing::lay_out_package;
using testing::text_paragraph;
using testing::word_package;

std::string spaced(std::string_view text, std::string_view style, int before, int after, bool contextual = false) {
  std::string properties = "<w:pPr>";
  if (!style.empty()) properties += "<w:pStyle w:val=\"" + std::string(style) + "\"/>";
  if (contextual) properties += "<w:contextualSpacing/>";
  properties += "<w:spacing w:before=\"" + std::to_string(before) + "\" w:after=\"" + std::to_string(after) + "\"/></w:pPr>";
  return text_paragraph(text, properties);
}

// From the bottom of one line to the top of the next.
double room_between(const DisplayPage& page, std::string_view upper, std::string_view lower) {
  const TextItem* a = find_text(page, upper);
  const TextItem* b = find_text(page, lower);
  EXPECT_TRUE(a && b && a->line && b->line);
  if (!a || !b || !a->line || !b->line) return -1.0;
  return b->line->top - (a->line->top + a->height);
}

TEST(WordRules, SpaceAfterAndSpaceBeforeOverlapTheLargerWins) {
  struct Case {
    const char* name;
    std::string first, second;
    double room;  // px
  };
  const Case cases[] = {
      {"after larger", spaced("uno", "", 0, 240), spaced("dos", "", 120, 0), 16.0},
      {"before larger", spaced("uno", "", 0, 120), spaced("dos", "", 360, 0), 24.0},
      {"contextual, same style", spaced("uno", "Lista", 0, 240, true), spaced("dos", "Lista", 240, 0, true), 0.0},
      {"contextual, other style", spaced("uno", "Lista", 0, 240, true), spaced("dos", "Cita", 120, 0, true), 16.0},
      {"only the second contextual", spaced("uno", "Lista", 0, 240), spaced("dos", "Lista", 360, 0, true), 16.0},
  };
  for (const Case& c : cases) {
    const DocumentLayout layout = lay_out_package(word_package(c.first + c.second));
    ASSERT_EQ(layout.pages.size(), 1u) << c.name;
    EXPECT_NEAR(room_between(layout.pages[0], "uno", "dos"), c.room, 1e-9) << c.name;
  }
}

TEST(WordRules, ParagraphsInACellOverlapTheirSpacingToo) {
  // A one-cell table without cell margins above and below: the first paragraph's space
  // before, the larger of the two spacings between them, the last one's space after.
  const std::string table =
      "<w:tbl><w:tblPr><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
      "</w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc>" +
      spaced("uno", "", 120, 480) + spaced("dos", "", 240, 360) + "</w:tc></w:tr></w:tbl>";
  const DocumentLayout layout = lay_out_package(word_package(table + text_paragraph("fin")));
  const DisplayPage& page = layout.pages.at(0);
  EXPECT_NEAR(room_between(page, "uno", "dos"), 32.0, 1e-9);
  const TableCellItem* cell = nullptr;
  for (const DisplayItem& item : page.items)
    if (const auto* c = std::get_if<TableCellItem>(&item)) cell = c;
  ASSERT_NE(cell, nullptr);
  const TextItem* first = find_text(page, "uno");
  const TextItem* second = find_text(page, "dos");
  EXPECT_NEAR(first->line->top - cell->y, 8.0, 1e-9);
  EXPECT_NEAR(cell->y + cell->height - (second->line->top + second->height), 24.0, 1e-9);
}

// Filler lines, then a table with a repeated header row and a row of three lines, on a page
// whose body holds 46 lines: after 43 lines and the header, two of the row's lines fit.
std::string table_at_page_end(std::string_view row_properties) {
  std::string body;
  for (int i = 0; i < 43; ++i) body += text_paragraph("relleno");
  const auto row = [](std::string_view properties, std::string_view cell) {
    return "<w:tr>" + std::string(properties) + "<w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr>" +
           std::string(cell) + "</w:tc></w:tr>";
  };
  body += "<w:tbl><w:tblPr><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
          "</w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid>" +
          row("<w:trPr><w:tblHeader/></w:trPr>", text_paragraph("cabecera")) +
          row(row_properties, "<w:p><w:r><w:t>uno</w:t><w:br/><w:t>dos</w:t><w:br/><w:t>tres</w:t></w:r></w:p>") +
          "</w:tbl>";
  body += "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
          "w:bottom=\"1600\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\"/></w:sectPr>";
  return body;
}

TEST(WordRules, ARowThatMayBreakStartsInTheRoomLeftAndGoesOnBelowTheRepeatedHeader) {
  const DocumentLayout layout = lay_out_package(word_package(table_at_page_end("")));
  ASSERT_EQ(layout.pages.size(), 2u);
  const DisplayPage& first = layout.pages[0];
  const DisplayPage& second = layout.pages[1];
  EXPECT_NE(find_text(first, "uno"), nullptr);
  EXPECT_NE(find_text(first, "dos"), nullptr);
  EXPECT_EQ(find_text(first, "tres"), nullptr);
  const TextItem* header = find_text(second, "cabecera");
  const TextItem* rest = find_text(second, "tres");
  ASSERT_TRUE(header && rest);
  EXPECT_LT(header->y, rest->y) << "the header repeats above the rest of the row";
  const auto at = [](const DisplayPage& page, std::uint32_t row) {
    for (const DisplayItem& item : page.items)
      if (const auto* cell = std::get_if<TableCellItem>(&item); cell && cell->row == row) return true;
    return false;
  };
  EXPECT_TRUE(at(first, 1) && at(second, 1)) << "the row has a box on both pages";
}

TEST(WordRules, ARowThatCannotBreakMovesWhole) {
  const DocumentLayout layout = lay_out_package(word_package(table_at_page_end("<w:trPr><w:cantSplit/></w:trPr>")));
  ASSERT_EQ(layout.pages.size(), 2u);
  EXPECT_EQ(find_text(layout.pages[0], "uno"), nullptr);
  for (const char* text : {"cabecera", "uno", "dos", "tres"}) EXPECT_NE(find_text(layout.pages[1], text), nullptr) << text;
}

}  // namespace
}  // namespace docx::layout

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

}  // namespace
}  // namespace docx::layout

// Placement rules as word processors apply them, checked on documents written as Word
// writes them: the room between paragraphs and inside table cells.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "layout/testing/word_package.h"

namespace docx::layout {
namespace {

using testing::find_text;
using testing::lay_out_package;
using testing::RelatedPart;
using testing::text_paragraph;
using testing::word_package;
using testing::text_items;
using testing::word_part;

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

// Cambria's files are taller than Caladea's, which a document may name for itself (as
// LibreOffice writes it): each name gets its own font's line height.
TEST(WordRules, LinesTakeTheHeightOfTheFontTheDocumentNames) {
  const struct {
    const char* font;
    double em_height;
  } cases[] = {{"Caladea", 0.9 + 0.25}, {"Cambria", 0.95 + 0.222}};
  for (const auto& c : cases) {
    const std::string styles = "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"" + std::string(c.font) +
                               "\" w:hAnsi=\"" + std::string(c.font) + "\"/><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault>"
                               "</w:docDefaults>";
    const DocumentLayout layout = lay_out_package(word_package(
        spaced("uno", "", 0, 0) + spaced("dos", "", 0, 0),
        {{"rIdSt", "styles", "styles.xml", word_part("styles", styles)}}));
    ASSERT_EQ(layout.pages.size(), 1u) << c.font;
    const TextItem* first = find_text(layout.pages[0], "uno");
    const TextItem* second = find_text(layout.pages[0], "dos");
    ASSERT_TRUE(first && second && first->line && second->line) << c.font;
    // 11 pt is 220 twips; line heights come in whole twips.
    EXPECT_NEAR(second->line->top - first->line->top, std::round(220.0 * c.em_height) / 15.0, 1e-9) << c.font;
  }
}

// A heading kept with its next lines goes to the next page without its space before when
// the text just runs on there, but keeps it after a break the document asks for.
TEST(WordRules, SpaceBeforeIsLeftOutAtTheTopOfAPageTheTextRanOnTo) {
  constexpr double kLine = 276.0 / 15.0;  // a 12 pt Times New Roman line, in whole twips
  const std::string letter = "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                             "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";
  std::string filler;
  // 43 lines leave 73.5 px: room for the heading and its space before, not for the two
  // lines it keeps with.
  for (int i = 0; i < 43; ++i) filler += text_paragraph("línea " + std::to_string(i));
  std::string words;
  for (int i = 0; i < 40; ++i) words += "palabra ";
  const std::string next = text_paragraph(words);  // several lines
  const struct {
    const char* name;
    std::string heading_properties;
    double top;  // of the heading on page 2
  } cases[] = {
      {"kept with the next lines", "<w:keepNext/><w:spacing w:before=\"480\"/>", 96.0},
      {"page break before", "<w:pageBreakBefore/><w:spacing w:before=\"480\"/>", 96.0 + 32.0},
  };
  for (const auto& c : cases) {
    const DocumentLayout layout = lay_out_package(
        word_package(filler + text_paragraph("Título", "<w:pPr>" + c.heading_properties + "</w:pPr>") + next + letter));
    ASSERT_EQ(layout.pages.size(), 2u) << c.name;
    EXPECT_NEAR(find_text(layout.pages[0], "línea 42")->line->top, 96.0 + 42 * kLine, 1e-9) << c.name;
    const TextItem* heading = find_text(layout.pages[1], "Título");
    ASSERT_TRUE(heading && heading->line) << c.name;
    EXPECT_NEAR(heading->line->top, c.top, 1e-9) << c.name;
  }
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

// Word overlaps the two spacings like a web page unless the settings say not to; a package
// without a settings part gets them added up, as LibreOffice reads it.
TEST(WordRules, SpacingsAddUpWhereTheSettingsOrTheirAbsenceSaySo) {
  const std::string body = spaced("uno", "", 0, 240) + spaced("dos", "", 120, 0);
  const std::string table = "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc>" +
                            spaced("tres", "", 0, 240) + spaced("cuatro", "", 120, 0) + "</w:tc></w:tr></w:tbl>";
  const auto settings = [](std::string_view inner) {
    return std::vector<RelatedPart>{{"rIdSe", "settings", "settings.xml", word_part("settings", inner)}};
  };
  struct Case {
    const char* name;
    Package package;
    double room;  // px, in the body and in the cell
  };
  const Case cases[] = {
      {"settings", word_package(body + table, settings("<w:compat/>")), 16.0},
      {"not like a web page", word_package(body + table, settings("<w:compat><w:doNotUseHTMLParagraphAutoSpacing/></w:compat>")),
       24.0},
      {"switched back", word_package(body + table, settings("<w:compat><w:doNotUseHTMLParagraphAutoSpacing w:val=\"0\"/></w:compat>")),
       16.0},
      {"no settings part", docx::testing::make_package({{"word/document.xml", docx::testing::document_xml(body + table)}}), 24.0},
  };
  for (const Case& c : cases) {
    const DocumentLayout layout = lay_out_package(c.package);
    ASSERT_EQ(layout.pages.size(), 1u) << c.name;
    EXPECT_NEAR(room_between(layout.pages[0], "uno", "dos"), c.room, 1e-9) << c.name;
    EXPECT_NEAR(room_between(layout.pages[0], "tres", "cuatro"), c.room, 1e-9) << c.name;
  }
}

// A table style's paragraph and run properties come between the document defaults and the
// paragraph's style: Word's "Table Grid" takes the defaults' space after out of its cells.
// Run properties of the default paragraph style that only restate the defaults leave the
// table style's in place.
TEST(WordRules, TableStylesComeBetweenTheDefaultsAndTheParagraphStyle) {
  const auto styles = [](std::string_view normal, std::string_view body_run) {
    return "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
           "<w:spacing w:after=\"400\"/></w:pPr></w:pPrDefault></w:docDefaults>"
           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>" +
           std::string(normal) +
           "</w:style><w:style w:type=\"paragraph\" w:styleId=\"Cuerpo\"><w:name w:val=\"Cuerpo\"/>"
           "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:after=\"600\"/></w:pPr>" +
           std::string(body_run) +
           "</w:style><w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/><w:pPr>"
           "<w:spacing w:after=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"40\"/></w:rPr></w:style>";
  };
  const auto table = [](std::string_view paragraph_style) {
    const std::string properties =
        paragraph_style.empty() ? "" : "<w:pPr><w:pStyle w:val=\"" + std::string(paragraph_style) + "\"/></w:pPr>";
    std::string rows;
    for (const char* text : {"uno", "dos"})
      rows += "<w:tr><w:tc>" + text_paragraph(text, properties) + "</w:tc></w:tr>";
    return "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid>" +
           rows + "</w:tbl>";
  };
  const std::string size_12 = "<w:rPr><w:sz w:val=\"24\"/></w:rPr>", size_14 = "<w:rPr><w:sz w:val=\"28\"/></w:rPr>";
  const struct {
    const char* name;
    std::string styles, paragraph_style;
    double space_after;  // px below each row's text
    double font_size;    // pt
  } cases[] = {
      {"over the defaults", styles("", ""), "", 0.0, 20.0},
      {"under Normal's own spacing", styles("<w:pPr><w:spacing w:after=\"400\"/></w:pPr>", ""), "", 400.0 / 15, 20.0},
      {"Normal restating the default size", styles(size_12, ""), "", 0.0, 20.0},
      {"Normal's own size", styles(size_14, ""), "", 0.0, 14.0},
      {"under a paragraph style", styles("", size_12), "Cuerpo", 600.0 / 15, 12.0},
  };
  for (const auto& c : cases) {
    const DocumentLayout layout =
        lay_out_package(word_package(table(c.paragraph_style), {{"rIdSt", "styles", "styles.xml", word_part("styles", c.styles)}}));
    ASSERT_EQ(layout.pages.size(), 1u) << c.name;
    const TextItem* first = find_text(layout.pages[0], "uno");
    const TextItem* second = find_text(layout.pages[0], "dos");
    ASSERT_TRUE(first && second && first->line && second->line) << c.name;
    EXPECT_NEAR(first->font_size, c.font_size * 4 / 3, 1e-9) << c.name;
    EXPECT_NEAR(second->line->top - (first->line->top + first->height), c.space_after, 1e-9) << c.name;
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

// A cell of `lines` lines l0, l1, …, one paragraph with line breaks.
std::string many_lines(int lines) {
  std::string runs;
  for (int i = 0; i < lines; ++i) runs += (i > 0 ? "<w:br/>" : "") + std::string("<w:t>l") + std::to_string(i) + "</w:t>";
  return "<w:p><w:r>" + runs + "</w:r></w:p>";
}

void expect_lines_in_order(const DocumentLayout& layout, int count);

// Each page's piece of a row that breaks keeps the cell's margins and the rule above it, as
// at the row's start: 8 px margins and 1 pt rules, a row of 70 lines after ten filler lines.
TEST(WordRules, EveryPieceOfABrokenRowKeepsTheCellMargins) {
  const std::string rule = "w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"000000\"/>";
  const std::string table =
      "<w:tbl><w:tblPr><w:tblCellMar><w:top w:w=\"120\" w:type=\"dxa\"/><w:bottom w:w=\"120\" w:type=\"dxa\"/>"
      "</w:tblCellMar><w:tblBorders><w:top " + rule + "<w:bottom " + rule + "<w:insideH " + rule +
      "</w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc>" + many_lines(70) +
      "</w:tc></w:tr></w:tbl>";
  std::string body;
  for (int i = 0; i < 10; ++i) body += text_paragraph("relleno");
  body += table + text_paragraph("fin");
  body += "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
          "w:bottom=\"1600\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\"/></w:sectPr>";
  const DocumentLayout layout = lay_out_package(word_package(body));
  ASSERT_EQ(layout.pages.size(), 2u);
  const double top = 96.0, bottom = 15840.0 / 15 - 1600.0 / 15, margin = 8.0, rule_width = 4.0 / 3;
  const auto lines_of = [](const DisplayPage& page) {
    std::vector<const TextItem*> out;
    for (const TextItem* item : text_items(page))
      if (item->text[0] == 'l' && item->text != "l") out.push_back(item);
    return out;
  };
  const std::vector<const TextItem*> first = lines_of(layout.pages[0]), second = lines_of(layout.pages[1]);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_LE(first.back()->line->top + first.back()->height + margin, bottom + 0.01) << "room for the margin below";
  EXPECT_GT(first.back()->line->top + 2 * first.back()->height + margin, bottom) << "no line more would fit";
  EXPECT_NEAR(second.front()->line->top, top + rule_width + margin, 1e-3);
  // The last piece holds its lines and both margins; the paragraph after starts below it.
  const TableCellItem* piece = nullptr;
  for (const DisplayItem& item : layout.pages[1].items)
    if (const auto* cell = std::get_if<TableCellItem>(&item)) piece = cell;
  ASSERT_NE(piece, nullptr);
  EXPECT_NEAR(piece->y, top, 1e-9);
  EXPECT_NEAR(piece->y + piece->height, second.back()->line->top + second.back()->height + margin + rule_width, 1e-3);
  const TextItem* end = find_text(layout.pages[1], "fin");
  ASSERT_TRUE(end && end->line);
  EXPECT_GE(end->line->top, piece->y + piece->height - 1e-9);
  expect_lines_in_order(layout, 70);
}

std::string merged_table(std::string_view rows) {
  return "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>" + std::string(rows) +
         "</w:tbl>";
}

// A row of two cells; the first merged with the cells above and below when `merge` is
// "restart" or "continue".
std::string merged_row(std::string_view merge, std::string_view first, std::string_view second,
                       std::string_view properties = "") {
  const std::string vmerge = merge == "restart" ? "<w:vMerge w:val=\"restart\"/>" : merge == "continue" ? "<w:vMerge/>" : "";
  return "<w:tr>" + std::string(properties) + "<w:tc><w:tcPr>" + vmerge + "</w:tcPr>" +
         (first.empty() ? std::string("<w:p/>") : text_paragraph(first)) + "</w:tc><w:tc>" + std::string(second) +
         "</w:tc></w:tr>";
}

struct MergedBox {
  std::size_t page;
  const TableCellItem* box;
};

// The boxes of the cell at (row, col), page by page.
std::vector<MergedBox> boxes_of(const DocumentLayout& layout, std::uint32_t row, std::uint32_t col) {
  std::vector<MergedBox> out;
  for (std::size_t p = 0; p < layout.pages.size(); ++p)
    for (const DisplayItem& item : layout.pages[p].items)
      if (const auto* cell = std::get_if<TableCellItem>(&item); cell && cell->row == row && cell->col == col)
        out.push_back({p, cell});
  return out;
}

// The lines l0 … l{count-1} each shown once, in order over the pages.
void expect_lines_in_order(const DocumentLayout& layout, int count) {
  std::vector<std::string> shown;
  for (const DisplayPage& page : layout.pages)
    for (const TextItem* item : text_items(page))
      if (item->text.size() > 1 && item->text[0] == 'l' && std::isdigit(static_cast<unsigned char>(item->text[1])))
        shown.push_back(item->text);
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) EXPECT_EQ(shown[i], "l" + std::to_string(i));
}

TEST(WordRules, AMergedCellWhoseFirstRowBreaksKeepsItsBoxAndText) {
  // The first row is taller than the room left: it starts after the filler and the merged
  // cell goes on beside it on the next page.
  std::string body;
  for (int i = 0; i < 10; ++i) body += text_paragraph("relleno");
  body += merged_table(merged_row("restart", "fusionada", many_lines(60)) +
                      merged_row("continue", "", text_paragraph("fin")));
  const DocumentLayout layout = lay_out_package(word_package(body));
  ASSERT_EQ(layout.pages.size(), 2u);
  const TextItem* merged_text = find_text(layout.pages[0], "fusionada");
  ASSERT_NE(merged_text, nullptr);
  const std::vector<MergedBox> boxes = boxes_of(layout, 0, 0);
  ASSERT_EQ(boxes.size(), 2u);
  const std::vector<MergedBox> beside = boxes_of(layout, 0, 1);
  ASSERT_EQ(beside.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(boxes[k].page, k);
    EXPECT_NEAR(boxes[k].box->y, beside[k].box->y, 0.01) << "box " << k << " starts with the row";
  }
  EXPECT_NEAR(boxes[0].box->y + boxes[0].box->height, beside[0].box->y + beside[0].box->height, 0.01);
  EXPECT_LT(boxes[0].box->y, merged_text->y);
  const TextItem* end = find_text(layout.pages[1], "fin");
  ASSERT_NE(end, nullptr);
  EXPECT_GT(boxes[1].box->y + boxes[1].box->height, end->y) << "the second box reaches down past the last row";
  expect_lines_in_order(layout, 60);
}

TEST(WordRules, MergedCellsGoOnBelowTheRepeatedHeaderAfterARowBreaks) {
  // A header row, then a merged cell over three rows whose middle row breaks at the page end.
  const std::string rows = merged_row("", "cabecera", text_paragraph("titulo"), "<w:trPr><w:tblHeader/></w:trPr>") +
                           merged_row("restart", "fusionada", text_paragraph("a")) + merged_row("continue", "", many_lines(60)) +
                           merged_row("continue", "", text_paragraph("fin"));
  std::string body;
  for (int i = 0; i < 10; ++i) body += text_paragraph("relleno");
  const DocumentLayout layout = lay_out_package(word_package(body + merged_table(rows)));
  ASSERT_EQ(layout.pages.size(), 2u) << "the middle row starts in the room left on the first page";
  const std::vector<MergedBox> header = boxes_of(layout, 0, 1);
  ASSERT_EQ(header.size(), 2u);
  const std::vector<MergedBox> boxes = boxes_of(layout, 1, 0);
  ASSERT_EQ(boxes.size(), 2u);
  const TextItem* end = find_text(layout.pages[1], "fin");
  ASSERT_NE(end, nullptr);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(boxes[k].page, k);
    EXPECT_EQ(header[k].page, k);
    EXPECT_NEAR(boxes[k].box->y, k == 0 ? header[0].box->y + header[0].box->height : header[1].box->y + header[1].box->height,
                0.01)
        << "box " << k << " starts below the header row";
    EXPECT_GT(boxes[k].box->height, 0.0);
  }
  EXPECT_GT(boxes[1].box->y + boxes[1].box->height, end->y) << "the merged cell reaches its last row";
  int merged_texts = 0;
  for (const DisplayPage& page : layout.pages) merged_texts += find_text(page, "fusionada") != nullptr;
  EXPECT_EQ(merged_texts, 1);
  expect_lines_in_order(layout, 60);
}

// Letter paper with 1 in margins, 0.8 in more at the bottom: 43 filler lines leave room for
// about three more.
const std::string kShortPage =
    "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1600\" "
    "w:left=\"1440\" w:header=\"720\" w:footer=\"720\"/></w:sectPr>";
constexpr double kShortPageBodyBottom = (15840 - 1600) / 15.0;

TEST(WordRules, RowsOfAMergedSpanArePlacedOneByOne) {
  // The span would fit on an empty page, but Word keeps no span together: its first row
  // stays in the room left and the merged cell goes on beside the next row.
  std::string body;
  for (int i = 0; i < 43; ++i) body += text_paragraph("relleno");
  body += merged_table(merged_row("restart", "fusionada", text_paragraph("a")) + merged_row("continue", "", many_lines(10)));
  const DocumentLayout layout = lay_out_package(word_package(body + kShortPage));
  ASSERT_EQ(layout.pages.size(), 2u);
  EXPECT_NE(find_text(layout.pages[0], "fusionada"), nullptr);
  EXPECT_NE(find_text(layout.pages[0], "a"), nullptr);
  const std::vector<MergedBox> boxes = boxes_of(layout, 0, 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].page, 0u);
  EXPECT_EQ(boxes[1].page, 1u);
  expect_lines_in_order(layout, 10);
}

TEST(WordRules, AMergedCellTallerThanItsRowsGrowsTheLastRowOnEveryPage) {
  // The merged cell's lines go on over the pages, each page's part of the last row as tall
  // as what is left of them, every box keeping the cell margins (6 pt above and below), and
  // what follows the table comes below them.
  constexpr double kMargin = 120 / 15.0;
  const struct {
    const char* name;
    int filler;
    int lines;
  } cases[] = {{"taller than a page", 0, 70}, {"broken after its first row", 43, 12}};
  for (const auto& c : cases) {
    std::string document;
    for (int i = 0; i < c.filler; ++i) document += text_paragraph("relleno");
    // The merged cell holds the lines; the cells beside it hold one line each.
    document += "<w:tbl><w:tblPr><w:tblCellMar><w:top w:w=\"120\" w:type=\"dxa\"/><w:bottom w:w=\"120\" w:type=\"dxa\"/>"
                "</w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
                "<w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" +
                many_lines(c.lines) + "</w:tc><w:tc>" + text_paragraph("a") + "</w:tc></w:tr>" +
                merged_row("continue", "", text_paragraph("b")) + "</w:tbl>";
    document += text_paragraph("despues") + kShortPage;
    const DocumentLayout layout = lay_out_package(word_package(document));
    ASSERT_GE(layout.pages.size(), 2u) << c.name;
    expect_lines_in_order(layout, c.lines);
    const std::vector<MergedBox> boxes = boxes_of(layout, 0, 0);
    ASSERT_EQ(boxes.size(), layout.pages.size()) << c.name << ": one box on every page the cell reaches";
    const TextItem* last_line = nullptr;
    for (const MergedBox& box : boxes) {
      bool first = true;
      for (const TextItem* item : text_items(layout.pages[box.page])) {
        if (item->text.size() < 2 || item->text[0] != 'l' || !std::isdigit(static_cast<unsigned char>(item->text[1])))
          continue;
        if (first) {
          EXPECT_NEAR(item->line->top, box.box->y + kMargin, 0.01) << c.name << ": page " << box.page;
          first = false;
        }
        EXPECT_LE(item->line->top + item->height, box.box->y + box.box->height - kMargin + 0.01) << c.name << ": " << item->text;
        EXPECT_LE(item->line->top + item->height, kShortPageBodyBottom + 0.01) << c.name << ": " << item->text;
        last_line = item;
      }
    }
    ASSERT_NE(last_line, nullptr) << c.name;
    const TextItem* after = find_text(layout.pages[boxes.back().page], "despues");
    ASSERT_NE(after, nullptr) << c.name << ": the paragraph after the table follows on the page of the last line";
    EXPECT_GE(after->line->top, last_line->line->top + last_line->height + kMargin) << c.name;
  }
}

// A multiple line spacing adds its room below the text, in whole twips per line, and the last
// line of a page may let that room hang past the body's bottom: 1.15 lines of 12 pt Times
// are 317 twips, of which the text takes 275.76.
TEST(WordRules, SpacedLinesMayHangTheirSpacingPastThePageBottom) {
  struct Case {
    int body;  // twips between the margins
    std::size_t first_page;
  };
  const Case cases[] = {{1545, 5}, {1540, 3}};  // five lines' text ends at 1543.76 twips
  std::string lines = "<w:p><w:pPr><w:spacing w:line=\"276\" w:lineRule=\"auto\" w:after=\"0\"/></w:pPr><w:r>";
  for (int i = 1; i <= 5; ++i) lines += (i > 1 ? "<w:br/>" : "") + std::string("<w:t>linea") + std::to_string(i) + "</w:t>";
  lines += "</w:r></w:p>";
  for (const Case& c : cases) {
    const std::string section = "<w:sectPr><w:pgSz w:w=\"6000\" w:h=\"8000\"/><w:pgMar w:top=\"1440\" w:bottom=\"" +
                                std::to_string(8000 - 1440 - c.body) + "\" w:left=\"1440\" w:right=\"1440\"/></w:sectPr>";
    const DocumentLayout layout = lay_out_package(word_package(lines + section));
    ASSERT_EQ(layout.pages.size(), c.first_page == 5 ? 1u : 2u) << c.body;
    EXPECT_EQ(text_items(layout.pages[0]).size(), c.first_page) << c.body;
    const TextItem* first = find_text(layout.pages[0], "linea1");
    const TextItem* second = find_text(layout.pages[0], "linea2");
    ASSERT_TRUE(first && second && first->line && second->line);
    EXPECT_NEAR(first->line->top, 96.0, 1e-9);
    EXPECT_NEAR(second->line->top - first->line->top, 317.0 / 15.0, 1e-9);
    EXPECT_NEAR(first->y - first->line->top, 16.0 * 0.933, 1e-9) << "the text stands at the top of its line";
  }
}

// A heading kept with the next paragraph stays where it and the lines that must go with it
// fit, counted as the lines are fitted: the last one's spacing may hang past the bottom, and
// under widow control a paragraph of up to three lines cannot be split, so all of them go
// with the heading. Lines of 12 pt Times at 1.15 are 317 twips, the text 275.76 of them.
TEST(WordRules, AHeadingKeptWithTheNextParagraphNeedsTheLinesThatCannotLeaveIt) {
  struct Case {
    int body;        // twips between the margins
    int next_lines;  // of the paragraph after the heading
    bool keep_lines;  // the heading's place taken by a paragraph of three lines kept together
    std::size_t page;  // of the heading (or of the kept paragraph)
  };
  const Case cases[] = {
      {1230, 5, false, 0},  // heading and two lines end at 1226.76
      {1220, 5, false, 1},
      {1230, 4, false, 0},  // two lines here, two on the next page
      {1300, 3, false, 1},  // two lines would fit, but three cannot be split two and one
      {1600, 3, false, 0},
      {1230, 1, true, 0},   // three kept lines end at 1226.76
      {1220, 1, true, 1},
  };
  const std::string spacing = "<w:spacing w:line=\"276\" w:lineRule=\"auto\" w:before=\"0\" w:after=\"0\"/>";
  const auto lines = [&](std::string_view name, int count, std::string_view properties) {
    std::string xml = "<w:p><w:pPr>" + std::string(properties) + spacing + "</w:pPr><w:r>";
    for (int i = 1; i <= count; ++i)
      xml += (i > 1 ? "<w:br/>" : "") + std::string("<w:t>") + std::string(name) + std::to_string(i) + "</w:t>";
    return xml + "</w:r></w:p>";
  };
  for (const Case& c : cases) {
    const std::string kept = c.keep_lines ? lines("titulo", 3, "<w:keepLines/>") : lines("titulo", 1, "<w:keepNext/>");
    const std::string section = "<w:sectPr><w:pgSz w:w=\"6000\" w:h=\"8000\"/><w:pgMar w:top=\"1440\" w:bottom=\"" +
                                std::to_string(8000 - 1440 - c.body) + "\" w:left=\"1440\" w:right=\"1440\"/></w:sectPr>";
    const DocumentLayout layout =
        lay_out_package(word_package(lines("relleno", 1, "") + kept + lines("siguiente", c.next_lines, "") + section));
    ASSERT_GT(layout.pages.size(), c.page) << c.body << " " << c.next_lines;
    for (std::size_t page = 0; page < layout.pages.size(); ++page)
      EXPECT_EQ(find_text(layout.pages[page], "titulo1") != nullptr, page == c.page) << c.body << " " << c.next_lines;
    if (!c.keep_lines) {
      EXPECT_TRUE(find_text(layout.pages[c.page], "siguiente1")) << "the heading is never left alone";
    }
  }
}

// A paragraph that ends in a page break keeps its mark on the page before: the next page
// starts with the next paragraph, unless the settings split the break from the mark.
TEST(WordRules, APageBreakEndingAParagraphKeepsItsMarkOnThePageBefore) {
  const std::string body = "<w:p><w:r><w:t>antes</w:t></w:r><w:r><w:br w:type=\"page\"/></w:r></w:p>" +
                           text_paragraph("despues");
  const auto settings = [](std::string_view inner) {
    return std::vector<RelatedPart>{{"rIdSe", "settings", "settings.xml", word_part("settings", inner)}};
  };
  const struct {
    const char* name;
    std::string settings;
    double top;  // of the next paragraph on page 2
  } cases[] = {
      {"kept", "<w:compat/>", 96.0},
      {"split", "<w:compat><w:splitPgBreakAndParaMark/></w:compat>", 96.0 + 276.0 / 15.0},
  };
  const std::string letter = "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
                             "w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";
  for (const auto& c : cases) {
    const DocumentLayout layout = lay_out_package(word_package(body + letter, settings(c.settings)));
    ASSERT_EQ(layout.pages.size(), 2u) << c.name;
    const TextItem* next = find_text(layout.pages[1], "despues");
    ASSERT_TRUE(next && next->line) << c.name;
    EXPECT_NEAR(next->line->top, c.top, 1e-9) << c.name;
  }
}

}  // namespace
}  // namespace docx::layout

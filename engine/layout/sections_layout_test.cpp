// Documents with several sections, written as Word writes them: each section's own page
// size, its headers and footers (inherited, first-page and even-page ones), page numbers
// that restart, and columns.
#include <gtest/gtest.h>

#include "layout/testing/word_package.h"

namespace docx::layout {
namespace {

using testing::find_text;
using testing::lay_out_package;
using testing::page_texts;
using testing::RelatedPart;
using testing::text_items;
using testing::text_paragraph;
using testing::word_package;
using testing::word_part;

// Measures are in twips, and the layout works in pixels of 15 twips: 12240 by 15840 becomes 816 by
// 1056 px and each 1440 margin 96 px. That leaves 624 by 864 px between the margins, which the
// expected numbers below are built on.
constexpr std::string_view kPortrait =
    "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
    "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>";
constexpr std::string_view kLandscape =
    "<w:pgSz w:w=\"15840\" w:h=\"12240\" w:orient=\"landscape\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
    "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>";
// 276 twips give 18.4 px, so 46 such lines (846.4 px) fit in the 864 px between the margins and a
// 47th does not.
constexpr double kLine = 276.0 / 15.0;  // a 12 pt Times New Roman line, in whole twips

// Placed in the body after its last paragraph, this describes the last section; inside a
// paragraph's properties it closes an earlier one. A section's properties therefore come after its
// content in the strings the tests build.
std::string section(std::string_view inner) { return "<w:sectPr>" + std::string(inner) + "</w:sectPr>"; }
// A paragraph that ends a section with these properties.
std::string last_of_section(std::string_view text, std::string_view properties) {
  return text_paragraph(text, "<w:pPr>" + section(properties) + "</w:pPr>");
}
std::string page_break() { return "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"; }

// A page holds body and story text together; the range between the two paragraph bases leaves only
// header and footer paragraphs, so tests can compare the result with no body text in it.
std::vector<std::string> header_footer_texts(const DisplayPage& page) {
  return page_texts(page, HEADER_FOOTER_PARAGRAPH_BASE, FOOTNOTE_PARAGRAPH_BASE);
}

TEST(SectionPages, LandscapeSectionBetweenPortraitOnesHasItsOwnPageSize) {
  // The landscape section's tracked change keeps its former portrait size: not the page's.
  const std::string landscape = std::string(kLandscape) + "<w:sectPrChange w:id=\"1\" w:author=\"Ana\"><w:sectPr>" +
                                std::string(kPortrait) + "</w:sectPr></w:sectPrChange>";
  const Package package = word_package(last_of_section("Retrato uno", kPortrait) +
                                       last_of_section("Apaisada", landscape) + text_paragraph("Retrato dos") +
                                       section(kPortrait));
  const DocumentLayout layout = lay_out_package(package);
  ASSERT_EQ(layout.pages.size(), 3u);
  // 12240 / 15 = 816 and 15840 / 15 = 1056. If the tracked change were read as current, the middle
  // page would come out as 816 by 1056 like its neighbours.
  const double sizes[3][2] = {{816, 1056}, {1056, 816}, {816, 1056}};
  const char* texts[3] = {"Retrato uno", "Apaisada", "Retrato dos"};
  for (std::size_t i = 0; i < 3; ++i) {
    const DisplayPage& page = layout.pages[i];
    EXPECT_DOUBLE_EQ(page.width, sizes[i][0]) << i;
    EXPECT_DOUBLE_EQ(page.height, sizes[i][1]) << i;
    EXPECT_DOUBLE_EQ(page.printable_width, sizes[i][0] - 192.0) << i;
    EXPECT_EQ(page_texts(page), std::vector<std::string>{texts[i]});
    // The line's own box is checked too, since a paragraph wrapped to a neighbouring section's
    // width would still sit on a page of the right size.
    const TextItem* line = text_items(page).front();
    EXPECT_DOUBLE_EQ(line->line->right - line->line->left, sizes[i][0] - 192.0) << "lines fill the page's own width";
  }
  // The document-wide width stays at the portrait 816 although the middle page is wider. First and
  // last section agree, so this does not tell which of them it comes from.
  EXPECT_DOUBLE_EQ(layout.page_width, 816.0);
}

// Header and footer parts with their relationships, from (id, kind, text) triples.
std::vector<RelatedPart> stories(const std::vector<std::array<std::string, 3>>& list) {
  std::vector<RelatedPart> out;
  int n = 1;
  for (const auto& [id, kind, inner] : list) {
    const std::string target = kind + std::to_string(n++) + ".xml";
    out.push_back({id, kind, target, word_part(kind == "header" ? "hdr" : "ftr", inner)});
  }
  return out;
}

std::string reference(std::string_view kind, std::string_view type, std::string_view id) {
  return "<w:" + std::string(kind) + "Reference w:type=\"" + std::string(type) + "\" r:id=\"" + std::string(id) + "\"/>";
}

TEST(SectionPages, HeadersFollowEachSectionWithInheritanceAndTitlePages) {
  const auto parts = stories({{"rIdA", "header", text_paragraph("Cabecera A")},
                              {"rIdF", "header", text_paragraph("Portada")},
                              {"rIdC", "header", text_paragraph("Cabecera C")}});
  // Section 1: title page with its own first header; section 2 names nothing and inherits
  // the default header (its first page is no title page); section 3 has a title page but no
  // first header of its own, so it inherits section 1's.
  const std::string first = std::string(kPortrait) + reference("header", "default", "rIdA") +
                            reference("header", "first", "rIdF") + "<w:titlePg/>";
  const std::string third = std::string(kPortrait) + reference("header", "default", "rIdC") + "<w:titlePg/>";
  const Package package = word_package(text_paragraph("uno") + page_break() + last_of_section("dos", first) +
                                           last_of_section("tres", kPortrait) + text_paragraph("cuatro") +
                                           page_break() + text_paragraph("cinco") + section(third),
                                       parts);
  const DocumentLayout layout = lay_out_package(package);
  ASSERT_EQ(layout.pages.size(), 5u);
  // Pages 1 and 2 are section 1, page 3 is section 2, pages 4 and 5 are section 3. Page 3 shows
  // that a first header is not used without titlePg, and page 4 that with it the header is found
  // two sections back.
  const char* expected[5] = {"Portada", "Cabecera A", "Cabecera A", "Portada", "Cabecera C"};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(header_footer_texts(layout.pages[i]), std::vector<std::string>{expected[i]}) << "page " << i + 1;
}

TEST(SectionPages, EvenPagesShowTheEvenHeaderOnlyWhenTheSettingsAskForIt) {
  for (const bool even_and_odd : {true, false}) {
    auto parts = stories({{"rIdO", "header", text_paragraph("Impar")}, {"rIdE", "header", text_paragraph("Par")}});
    // The switch lives in the document settings and not in the section, so the same section is
    // laid out twice. The off case writes the element with the value 0, which checks that its mere
    // presence does not count as on.
    parts.push_back({"rIdS", "settings", "settings.xml",
                     word_part("settings", even_and_odd ? "<w:evenAndOddHeaders/>" : "<w:evenAndOddHeaders w:val=\"0\"/>")});
    const std::string properties =
        std::string(kPortrait) + reference("header", "default", "rIdO") + reference("header", "even", "rIdE");
    const Package package = word_package(text_paragraph("uno") + page_break() + text_paragraph("dos") + page_break() +
                                             text_paragraph("tres") + section(properties),
                                         parts);
    const DocumentLayout layout = lay_out_package(package);
    ASSERT_EQ(layout.pages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      // Index 1 is page 2, the only even page of the three. With the setting off it must show the
      // default header although the section still names an even one.
      const std::string expected = even_and_odd && i == 1 ? "Par" : "Impar";
      EXPECT_EQ(header_footer_texts(layout.pages[i]), std::vector<std::string>{expected}) << even_and_odd << " " << i;
    }
  }
}

// A field in its long form: begin, instruction, separate, stored result and end, each in its own
// run. The shown text is the result saved in the file; passing a stale one makes a match prove
// that the layout computed its own.
std::string field(std::string_view instruction, std::string_view shown) {
  return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> " +
         std::string(instruction) + " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>" +
         std::string(shown) + "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

TEST(SectionPages, PageFieldsRestartAndCountTheSectionsPages) {
  const std::string footer = "<w:p><w:r><w:t xml:space=\"preserve\">Página </w:t></w:r>" + field("PAGE", "1") +
                             "<w:r><w:t xml:space=\"preserve\"> de </w:t></w:r>" + field("NUMPAGES", "1") +
                             "<w:r><w:t xml:space=\"preserve\"> (</w:t></w:r>" +
                             "<w:fldSimple w:instr=\" SECTIONPAGES \"><w:r><w:t>1</w:t></w:r></w:fldSimple>" +
                             "<w:r><w:t>)</w:t></w:r></w:p>";
  const auto parts = stories({{"rIdP", "footer", footer}});
  const std::string first = std::string(kPortrait) + reference("footer", "default", "rIdP");
  // The second section inherits the footer and numbers its pages i, ii, iii.
  const std::string second = std::string(kPortrait) + "<w:pgNumType w:fmt=\"lowerRoman\" w:start=\"1\"/>";
  const Package package =
      word_package(text_paragraph("a") + page_break() + last_of_section("b", first) + text_paragraph("c") +
                       page_break() + text_paragraph("d") + page_break() + text_paragraph("e") + section(second),
                   parts);
  const DocumentLayout layout = lay_out_package(package);
  ASSERT_EQ(layout.pages.size(), 5u);
  // Section 1 has two pages and section 2 three. The document's third page restarts at i, while
  // the total stays 5 throughout and the number in brackets goes from 2 to 3. The roman format
  // touches PAGE alone.
  const char* expected[5] = {"Página 1 de 5 (2)", "Página 2 de 5 (2)", "Página i de 5 (3)", "Página ii de 5 (3)",
                             "Página iii de 5 (3)"};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(header_footer_texts(layout.pages[i]), std::vector<std::string>{expected[i]}) << "page " << i + 1;
}

TEST(SectionPages, OddPageSectionsStartOnOddPages) {
  const std::string odd = std::string(kPortrait) + "<w:type w:val=\"oddPage\"/>";
  const Package package = word_package(last_of_section("uno", kPortrait) + last_of_section("dos", odd) +
                                       text_paragraph("tres") + section(odd));
  const DocumentLayout layout = lay_out_package(package);
  // uno | blank | dos on page 3 | blank | tres on page 5.
  ASSERT_EQ(layout.pages.size(), 5u);
  // After uno on page 1 comes page 2, which is even and stays empty so that dos lands on 3; the
  // same happens at 4 before tres. A blank page is a real page with no text, hence the empty
  // lists.
  const std::vector<std::vector<std::string>> expected{{"uno"}, {}, {"dos"}, {}, {"tres"}};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(page_texts(layout.pages[i]), expected[i]) << "page " << i + 1;
}

// Two columns of 288 px with 48 px between them in a 624 px printable width.
constexpr std::string_view kTwoColumns = "<w:cols w:num=\"2\" w:space=\"720\"/>";
// The gap of 720 twips is 48 px, so each column has (624 - 48) / 2 = 288 px and the second one
// starts at 432 px.
constexpr double kSecondColumn = 96.0 + 288.0 + 48.0;

TEST(SectionColumns, TextFillsTheFirstColumnThenTheSecond) {
  std::string body;
  for (int i = 0; i < 60; ++i) body += text_paragraph("línea " + std::to_string(i));
  const Package package = word_package(body + section(std::string(kPortrait) + std::string(kTwoColumns)));
  const DocumentLayout layout = lay_out_package(package);
  ASSERT_EQ(layout.pages.size(), 1u);
  const auto items = text_items(layout.pages[0]);
  ASSERT_EQ(items.size(), 60u);
  // The cast cuts 46.96 down to 46 whole lines, so items 0 to 45 are in the first column and the
  // remaining 14 in the second.
  const std::size_t per_column = static_cast<std::size_t>(864.0 / kLine);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool second = i >= per_column;
    EXPECT_DOUBLE_EQ(items[i]->x, second ? kSecondColumn : 96.0) << i;
    // Tops built up by adding line after line can differ from this product in the last bits, so a
    // small tolerance is allowed here.
    EXPECT_NEAR(items[i]->line->top, 96.0 + kLine * static_cast<double>(second ? i - per_column : i), 1e-9) << i;
    EXPECT_DOUBLE_EQ(items[i]->max_width, 288.0) << i;
  }
}

TEST(SectionColumns, ColumnBreakMovesTheRestToTheNextColumn) {
  const std::string broken = "<w:p><w:r><w:t>antes</w:t></w:r><w:r><w:br w:type=\"column\"/></w:r><w:r><w:t>después</w:t></w:r></w:p>";
  const Package package = word_package(broken + text_paragraph("sigue") +
                                       section(std::string(kPortrait) + std::string(kTwoColumns)));
  const DocumentLayout layout = lay_out_package(package);
  ASSERT_EQ(layout.pages.size(), 1u);
  const TextItem* after = find_text(layout.pages[0], "después");
  ASSERT_NE(after, nullptr);
  EXPECT_DOUBLE_EQ(after->x, kSecondColumn);
  EXPECT_DOUBLE_EQ(after->line->top, 96.0);
  // The word antes takes positions 0 to 4 and the break position 5, so the line after it starts at
  // 6. Dropping the break from the text would shift every later position by one.
  EXPECT_EQ(after->line->start, 6u) << "the break is one character of the text";
  const TextItem* next = find_text(layout.pages[0], "sigue");
  ASSERT_NE(next, nullptr);
  EXPECT_DOUBLE_EQ(next->x, kSecondColumn);
}

TEST(SectionColumns, ContinuousBreaksBalanceTheColumnsOnTheSamePage) {
  std::string columns;
  for (int i = 1; i <= 5; ++i) columns += text_paragraph("col " + std::to_string(i));
  const std::string two = std::string(kPortrait) + "<w:type w:val=\"continuous\"/><w:cols w:num=\"2\" w:space=\"720\" w:sep=\"1\"/>";
  const std::string one = std::string(kPortrait) + "<w:type w:val=\"continuous\"/>";
  // The title's space after (12 pt) stays: a section that continues on the page is not at its top.
  const std::string title = text_paragraph("Título", "<w:pPr><w:spacing w:after=\"240\"/>" + section(kPortrait) + "</w:pPr>");
  const Package package = word_package(title + columns + last_of_section("col 6", two) + text_paragraph("Final") +
                                       section(one));
  const DocumentLayout layout = lay_out_package(package);
  ASSERT_EQ(layout.pages.size(), 1u);
  const DisplayPage& page = layout.pages[0];
  // Top margin, the title's line and its 240 twips of space (16 px): 96 + 18.4 + 16 = 130.4 px is
  // where both columns begin.
  const double top = 96.0 + kLine + 16.0;
  for (int i = 1; i <= 6; ++i) {
    const TextItem* item = find_text(page, "col " + std::to_string(i));
    ASSERT_NE(item, nullptr) << i;
    // Six equal lines are split three and three instead of filling the first column down the page.
    // The remainder below puts col 1 and col 4 both in row 0, and col 3 and col 6 in row 2.
    const bool second = i > 3;
    EXPECT_DOUBLE_EQ(item->x, second ? kSecondColumn : 96.0) << i;
    EXPECT_DOUBLE_EQ(item->line->top, top + kLine * ((i - 1) % 3)) << i;
  }
  const TextItem* final_line = find_text(page, "Final");
  ASSERT_NE(final_line, nullptr);
  EXPECT_DOUBLE_EQ(final_line->x, 96.0);
  EXPECT_DOUBLE_EQ(final_line->line->top, top + 3 * kLine) << "below the taller column";
  std::vector<LineItem> rules;
  for (const DisplayItem& item : page.items)
    if (const auto* rule = std::get_if<LineItem>(&item)) rules.push_back(*rule);
  ASSERT_EQ(rules.size(), 1u) << "the separator between the two columns";
  // The rule runs down the middle of the 48 px gap: 96 + 288 + 24 = 408 px. It covers just the
  // three rows of the columns, not the title above or the last paragraph below.
  EXPECT_DOUBLE_EQ(rules[0].x1, 96.0 + 288.0 + 24.0);
  EXPECT_DOUBLE_EQ(rules[0].x2, rules[0].x1);
  EXPECT_DOUBLE_EQ(rules[0].y1, top);
  EXPECT_DOUBLE_EQ(rules[0].y2, top + 3 * kLine);
}

TEST(SectionColumns, BreaksInAHeaderEndItsLineAndLoseNothing) {
  // Both kinds of break sit in one header paragraph. A header has no next column or page to go to,
  // so each break must act as a line end, giving three lines on the one page.
  const std::string broken = "<w:p><w:r><w:t>antes</w:t></w:r><w:r><w:br w:type=\"column\"/></w:r><w:r><w:t>medio</w:t>"
                             "</w:r><w:r><w:br w:type=\"page\"/></w:r><w:r><w:t>después</w:t></w:r></w:p>";
  const auto parts = stories({{"rIdH", "header", broken}});
  const Package package = word_package(text_paragraph("cuerpo") +
                                       section(std::string(kPortrait) + reference("header", "default", "rIdH")), parts);
  const DocumentLayout layout = lay_out_package(package);
  ASSERT_EQ(layout.pages.size(), 1u);
  EXPECT_EQ(header_footer_texts(layout.pages[0]), (std::vector<std::string>{"antes", "medio", "después"}));
}

TEST(SectionColumns, ExplicitWidthsPlaceEachColumnAndTextWrapsToTheColumnItIsIn) {
  // 2880 and 5040 twips are 192 and 336 px. With the 48 px gap they take 576 of the 624 px, so
  // equal or stretched columns would fail the width checks.
  const std::string columns =
      "<w:cols w:num=\"2\" w:space=\"720\" w:equalWidth=\"0\"><w:col w:w=\"2880\" w:space=\"720\"/><w:col w:w=\"5040\"/></w:cols>";
  const auto words = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "palabra" + std::to_string(i) + " ";
    // Drops the space after the last word, so count must be at least 1. The joined text is trimmed
    // in the same way before the two are compared.
    text.pop_back();
    return text;
  };
  // The rest after a column break, and a paragraph too long for the narrow column.
  const std::vector<std::string> texts{"estrecha" + words(30), words(180)};
  const std::vector<std::string> bodies{
      "<w:p><w:r><w:t>estrecha</w:t></w:r><w:r><w:br w:type=\"column\"/></w:r><w:r><w:t>" + words(30) + "</w:t></w:r></w:p>",
      text_paragraph(texts[1])};
  for (std::size_t c = 0; c < bodies.size(); ++c) {
    const Package package = word_package(bodies[c] + section(std::string(kPortrait) + columns));
    const DocumentLayout layout = lay_out_package(package);
    ASSERT_EQ(layout.pages.size(), 1u) << c;
    std::string joined;
    std::size_t narrow = 0, wide = 0;
    for (const TextItem* item : text_items(layout.pages[0])) {
      const bool second = item->x > 96.0 + 192.0;
      ++(second ? wide : narrow);
      if (second) {
        EXPECT_DOUBLE_EQ(item->x, 96.0 + 192.0 + 48.0) << item->text;
      }
      EXPECT_DOUBLE_EQ(item->max_width, second ? 336.0 : 192.0) << c << " " << item->text;
      EXPECT_LE(item->width, item->max_width + 0.01) << item->text;
      // Lines are joined with no separator, so a wrapped line has to keep the space it ends with.
      // A word lost or repeated where the width changes then shows up in the comparison.
      joined += item->text;
    }
    EXPECT_GT(narrow, 0u) << c;
    EXPECT_GT(wide, 1u) << c;
    while (!joined.empty() && joined.back() == ' ') joined.pop_back();
    EXPECT_EQ(joined, texts[c]) << "every word once, in order";
  }
}

}  // namespace
}  // namespace docx::layout

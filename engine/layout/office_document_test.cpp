// Documents written by a word processor (LibreOffice converts a flat text document to
// .docx in the test): a footnote and an endnote, a two-column section between continuous
// breaks, and a landscape page between portrait ones; columns of their own widths with a
// rule between them and a column break.
#include <gtest/gtest.h>

#include "edit/testing/office_text.h"
#include "layout/testing/word_package.h"

namespace docx::layout {
namespace {

using testing::find_text;
using testing::lay_out_package;
using testing::text_items;

// The start of a flat document up to its styles (Liberation Serif 12 pt paragraphs), and its end.
constexpr std::string_view kHead = R"fodt(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls>
  <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/>
 </office:font-face-decls>
 <office:styles>
  <style:default-style style:family="paragraph">
   <style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt"/>
  </style:default-style>
  <style:style style:name="Standard" style:family="paragraph"/>
 </office:styles>
)fodt";

// The head leaves office:document open, and `rest` must open office:body and office:text and leave
// them open too, because the closing tags for all three are added here.
std::string office_document(std::string_view rest) {
  return std::string(kHead) + std::string(rest) + "  </office:text>\n </office:body>\n</office:document>\n";
}

// The flat document converted to .docx by the word processor and laid out; no pages when
// either step fails.
DocumentLayout office_layout(const std::string& name, std::string_view fodt) {
  const std::string docx = docx::testing::office_convert(name + ".fodt", fodt, "docx", name + ".docx");
  if (docx.empty()) {
    ADD_FAILURE() << "the word processor could not write " << name;
    // A layout without pages makes the caller's assertion on the page count stop the test before
    // it reads a page.
    return {};
  }
  // The package is opened from the converted bytes in memory, so the test goes through the same
  // reading of a zipped .docx as a file would, not through hand-built parts.
  auto package = Package::open({reinterpret_cast<const std::uint8_t*>(docx.data()), docx.size()}, PackageLimits{});
  if (!package) {
    ADD_FAILURE() << package.message();
    return {};
  }
  return lay_out_package(*package);
}

// Pages change where a paragraph style names a master page: PLand starts the landscape page and
// PPort goes back to portrait. The section's columns are balanced, so its four short paragraphs
// split two and two rather than all staying in the first column.
const std::string kDocument = office_document(R"fodt( <office:automatic-styles>
  <style:page-layout style:name="pmPortrait">
   <style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" style:print-orientation="portrait" fo:margin-top="1in" fo:margin-bottom="1in" fo:margin-left="1in" fo:margin-right="1in"/>
  </style:page-layout>
  <style:page-layout style:name="pmLandscape">
   <style:page-layout-properties fo:page-width="11in" fo:page-height="8.5in" style:print-orientation="landscape" fo:margin-top="1in" fo:margin-bottom="1in" fo:margin-left="1in" fo:margin-right="1in"/>
  </style:page-layout>
  <style:style style:name="PLand" style:family="paragraph" style:parent-style-name="Standard" style:master-page-name="Landscape"/>
  <style:style style:name="PPort" style:family="paragraph" style:parent-style-name="Standard" style:master-page-name="Standard"/>
  <style:style style:name="Sect2" style:family="section">
   <style:section-properties text:dont-balance-text-columns="false">
    <style:columns fo:column-count="2" fo:column-gap="0.5in"/>
   </style:section-properties>
  </style:style>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pmPortrait"/>
  <style:master-page style:name="Landscape" style:page-layout-name="pmLandscape"/>
 </office:master-styles>
 <office:body>
  <office:text>
   <text:p text:style-name="Standard">Primera página con una nota<text:note text:id="ftn1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Texto de la nota al pie.</text:p></text:note-body></text:note> al final.</text:p>
   <text:p text:style-name="Standard">Y una nota final<text:note text:id="edn1" text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>Texto de la nota final.</text:p></text:note-body></text:note>.</text:p>
   <text:section text:style-name="Sect2" text:name="Columnas">
    <text:p text:style-name="Standard">Columna uno a.</text:p>
    <text:p text:style-name="Standard">Columna uno b.</text:p>
    <text:p text:style-name="Standard">Columna dos a.</text:p>
    <text:p text:style-name="Standard">Columna dos b.</text:p>
   </text:section>
   <text:p text:style-name="Standard">Después de las columnas.</text:p>
   <text:p text:style-name="PLand">Página apaisada.</text:p>
   <text:p text:style-name="PPort">Vuelta al retrato.</text:p>
)fodt");

// The positions checked closely come from page and column sizes. Those that depend on how the word
// processor spaces lines are compared only by order or with a loose bound.
TEST(OfficeWrittenDocument, NotesColumnsAndALandscapePageLandWhereTheFileSays) {
  if (!docx::testing::office_available()) GTEST_SKIP() << "soffice is not installed";
  const DocumentLayout layout = office_layout("secciones", kDocument);

  // Letter, landscape, letter; the endnote follows the text on the last page.
  ASSERT_EQ(layout.pages.size(), 3u);
  // Inches become pixels at 96 to the inch: 8.5 by 11 gives 816 by 1056, and the landscape page
  // has the two swapped.
  EXPECT_EQ(std::pair(layout.pages[0].width, layout.pages[0].height), std::pair(816.0, 1056.0));
  EXPECT_EQ(std::pair(layout.pages[1].width, layout.pages[1].height), std::pair(1056.0, 816.0));
  EXPECT_EQ(std::pair(layout.pages[2].width, layout.pages[2].height), std::pair(816.0, 1056.0));
  ASSERT_NE(find_text(layout.pages[1], "Página apaisada."), nullptr);

  const DisplayPage& first = layout.pages[0];
  ASSERT_NE(find_text(first, "1"), nullptr) << "the footnote's mark";
  ASSERT_NE(find_text(first, "i"), nullptr) << "the endnote's mark";
  // The text is searched as part of an item, so anything the word processor writes before or after
  // it in the note does not matter. The half-open index range tells footnotes from endnotes and
  // from the body.
  const auto holds = [](const DisplayPage& page, std::string_view text, std::uint32_t from, std::uint32_t to) {
    for (const TextItem* item : text_items(page))
      if (item->paragraph_index >= from && item->paragraph_index < to && item->text.find(text) != std::string::npos)
        return item;
    // The cast is needed because the lambda's return type is deduced: a bare nullptr would have
    // another type than the pointer returned in the loop and would not compile.
    return static_cast<const TextItem*>(nullptr);
  };
  const TextItem* footnote = holds(first, "Texto de la nota al pie.", FOOTNOTE_PARAGRAPH_BASE, ENDNOTE_PARAGRAPH_BASE);
  ASSERT_NE(footnote, nullptr);
  // The text area ends at 960, and the few body lines stop far above 800, so a note placed
  // straight after the body would fail here.
  EXPECT_GT(footnote->line->top, 800.0) << "at the bottom of the page";

  const TextItem* left = find_text(first, "Columna uno a.");
  // The fourth paragraph is the one to look for: it stands at the top of no column, so finding it
  // on the right shows that the columns were balanced and not just filled in turn.
  const TextItem* right = find_text(first, "Columna dos b.");
  const TextItem* after = find_text(first, "Después de las columnas.");
  ASSERT_TRUE(left && right && after);
  EXPECT_DOUBLE_EQ(left->x, 96.0);
  // Two equal columns share what the gap leaves of 624 px: (624 - 48) / 2 = 288 each. The second
  // therefore starts at 96 + 288 + 48 = 432.
  EXPECT_DOUBLE_EQ(right->x, 96.0 + 288.0 + 48.0);
  EXPECT_DOUBLE_EQ(after->x, 96.0);
  // The text after the section goes back to the left margin, but must start below the columns, not
  // beside them.
  EXPECT_GT(after->line->top, right->line->top);
  EXPECT_LT(after->line->top, footnote->line->top);

  const TextItem* last = find_text(layout.pages[2], "Vuelta al retrato.");
  // The endnote is referred to on the first page and yet belongs on the last one, since endnotes
  // follow the end of the whole body.
  const TextItem* endnote = holds(layout.pages[2], "Texto de la nota final.", ENDNOTE_PARAGRAPH_BASE, UINT32_MAX);
  ASSERT_TRUE(last && endnote);
  EXPECT_GT(endnote->line->top, last->line->top);
}

// Columns of 1.75 in and 4.25 in with a rule between them, continuous breaks around them.
const std::string kColumns = office_document(R"fodt( <office:automatic-styles>
  <style:page-layout style:name="pm1">
   <style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="1in" fo:margin-bottom="1in" fo:margin-left="1in" fo:margin-right="1in"/>
  </style:page-layout>
  <style:style style:name="PBreak" style:family="paragraph" style:parent-style-name="Standard">
   <style:paragraph-properties fo:break-before="column"/>
  </style:style>
  <style:style style:name="Sect1" style:family="section">
   <style:section-properties text:dont-balance-text-columns="false">
    <style:columns fo:column-count="2">
     <style:column-sep style:width="0.01in" style:color="#000000" style:height="100%" style:vertical-align="top"/>
     <style:column style:rel-width="2000*" fo:start-indent="0in" fo:end-indent="0.25in"/>
     <style:column style:rel-width="4500*" fo:start-indent="0.25in" fo:end-indent="0in"/>
    </style:columns>
   </style:section-properties>
  </style:style>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pm1"/>
 </office:master-styles>
 <office:body>
  <office:text>
   <text:p text:style-name="Standard">Título a todo el ancho.</text:p>
   <text:section text:style-name="Sect1" text:name="Columnas">
    <text:p text:style-name="Standard">Izquierda uno.</text:p>
    <text:p text:style-name="Standard">Izquierda dos.</text:p>
    <text:p text:style-name="PBreak">Derecha uno, más larga que la columna estrecha.</text:p>
    <text:p text:style-name="Standard">Derecha dos.</text:p>
   </text:section>
   <text:p text:style-name="Standard">Después de las columnas.</text:p>
)fodt");

TEST(OfficeWrittenDocument, ColumnsOfTheirOwnWidthsWithARuleAndAColumnBreak) {
  if (!docx::testing::office_available()) GTEST_SKIP() << "soffice is not installed";
  const DocumentLayout layout = office_layout("columnas", kColumns);
  // The breaks around the section are continuous, so the title, the columns and the closing text
  // must share one page.
  ASSERT_EQ(layout.pages.size(), 1u);
  const DisplayPage& page = layout.pages[0];

  // Columns of 168 px and 408 px, 48 px apart, below the full-width title on the same page.
  const TextItem* title = find_text(page, "Título a todo el ancho.");
  const TextItem* left = find_text(page, "Izquierda uno.");
  const TextItem* right = find_text(page, "Derecha uno, más larga que la columna estrecha.");
  const TextItem* after = find_text(page, "Después de las columnas.");
  ASSERT_TRUE(title && left && right && after);
  EXPECT_DOUBLE_EQ(left->x, 96.0);
  // The relative widths 2000 and 4500 divide 624 px into 192 and 432, and each column then gives
  // 24 px (0.25 in) to the gap: 168 and 408 remain.
  EXPECT_DOUBLE_EQ(left->max_width, 168.0);
  EXPECT_DOUBLE_EQ(right->x, 96.0 + 168.0 + 48.0) << "the column break moved it to the second column";
  // The lookup by the full sentence already needs it to be on one line; it would have to wrap in
  // the 168 px column. The width confirms that the text was broken for the column it landed in and
  // not for the one before the break.
  EXPECT_DOUBLE_EQ(right->max_width, 408.0) << "on one line of the wide column";
  EXPECT_DOUBLE_EQ(right->line->top, left->line->top) << "both columns start together";
  EXPECT_GT(left->line->top, title->line->top);
  EXPECT_DOUBLE_EQ(after->x, 96.0);
  EXPECT_GT(after->line->top, right->line->top);

  std::vector<LineItem> rules;
  for (const DisplayItem& item : page.items)
    if (const auto* rule = std::get_if<LineItem>(&item)) rules.push_back(*rule);
  ASSERT_EQ(rules.size(), 1u) << "the rule between the columns";
  // The left column ends at 264 and the right one starts at 312, so the rule stands at 288, the
  // middle of the gap.
  EXPECT_DOUBLE_EQ(rules[0].x1, (96.0 + 168.0 + 96.0 + 168.0 + 48.0) / 2.0);
  EXPECT_DOUBLE_EQ(rules[0].y1, left->line->top);
  // The rule starts with the columns' first line and must reach beyond the top of that line, but
  // not into the text after the section. The exact end is left open because it depends on the
  // height of the columns.
  EXPECT_GT(rules[0].y2, right->line->top);
  EXPECT_LE(rules[0].y2, after->line->top);
}

}  // namespace
}  // namespace docx::layout

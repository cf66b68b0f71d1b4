// Layout of constructs as Word writes them, from the package through the model to the
// display list: symbols and special characters, tab stops and their leaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "edit/paragraph_rewrite.h"
#include "edit/testing/docx_fixture.h"
#include "layout/layout_test_support.h"
#include "model/document_reader.h"
#include "model/style_sheet.h"

namespace docx::layout {
namespace {

using testing::lay_out_package;

// Letter paper with one-inch margins: the text column runs from x 96 to 720. The fixed
// measurer makes every character of a 12 pt (16 px) run 8 px wide.
constexpr std::string_view kSection =
    "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
    "w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";

// Wraps style definitions into a complete styles part. The fragments use the w: prefix, which is
// declared here.
std::string styles_xml(std::string_view styles) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:styles " + std::string(docx::testing::kWordNamespaces) +
         ">" + std::string(styles) + "</w:styles>";
}

Package word_package(std::string_view body, std::map<std::string, std::string> parts = {}) {
  // The section properties go after the body's content, where WordprocessingML expects them. Since
  // `parts` is taken by value, the caller's map stays as it was, and an entry of its own for the
  // main document would be replaced.
  parts["word/document.xml"] = docx::testing::document_xml(std::string(body) + std::string(kSection));
  return docx::testing::make_package(parts);
}

// The caret-reachable text items of a paragraph, line by line.
std::vector<const TextItem*> lines_of(const DocumentLayout& layout, std::uint32_t paragraph) {
  // Lines come in display order across the pages. The pointers lead into `layout`, which must stay
  // alive while they are used.
  std::vector<const TextItem*> out;
  for (const DisplayPage& page : layout.pages)
    for (const DisplayItem& item : page.items)
      if (const auto* text = std::get_if<TextItem>(&item); text && text->line && text->paragraph_index == paragraph)
        out.push_back(text);
  return out;
}

// The counterpart of lines_of: text items without `line`, which the caret cannot reach. In the tab
// tests these are the dots and underscores that fill a gap.
std::vector<const TextItem*> leaders_of(const DocumentLayout& layout) {
  std::vector<const TextItem*> out;
  for (const DisplayPage& page : layout.pages)
    for (const DisplayItem& item : page.items)
      if (const auto* text = std::get_if<TextItem>(&item); text && !text->line) out.push_back(text);
  return out;
}

double end_of(const TextItemRun& run) { return run.x + run.width; }

TEST(WordCharacters, SymbolsHyphensAndRubyReadAsTheyShow) {
  const Package package = word_package(
      "<w:p><w:r><w:t xml:space=\"preserve\">Acepto </w:t></w:r><w:r><w:sym w:font=\"Wingdings\" w:char=\"F0FE\"/></w:r>"
      "<w:r><w:t xml:space=\"preserve\"> co</w:t><w:noBreakHyphen/><w:t>operar y </w:t></w:r>"
      "<w:r><w:ruby><w:rubyPr><w:rubyAlign w:val=\"center\"/></w:rubyPr><w:rt><w:r><w:t>kan</w:t></w:r></w:rt>"
      "<w:rubyBase><w:r><w:t>漢</w:t></w:r></w:rubyBase></w:ruby></w:r>"
      "<w:r><w:t xml:space=\"preserve\"> </w:t><w:sym w:font=\"Symbol\" w:char=\"F061\"/>"
      "<w:sym w:font=\"Wingdings 2\" w:char=\"F052\"/><w:sym w:font=\"Arial\" w:char=\"00A9\"/></w:r></w:p>");
  auto model = read_document_model(package, load_style_sheet(package));
  ASSERT_TRUE(model);
  // In order: Wingdings F0FE reads as ☑, the no-break hyphen as "-", the ruby as its base 漢 with
  // the reading "kan" left out, Symbol F061 as α and Wingdings 2 F052 as ☑. Arial's 00A9 is an
  // ordinary character code and stays ©.
  EXPECT_EQ(model->paragraphs[0]->text, "Acepto ☑ co-operar y 漢 α☑©");
  const DocumentLayout layout = lay_out_package(package);
  const auto lines = lines_of(layout, 0);
  ASSERT_EQ(lines.size(), 1u);
  // The display list must show the same text the model holds.
  EXPECT_EQ(lines[0]->text, "Acepto ☑ co-operar y 漢 α☑©");
}

TEST(WordCharacters, SoftHyphenShowsOnlyWhereTheLineBreaksAtIt) {
  // 70 + 20 characters do not fit the 78 a line holds: the line breaks at the soft hyphen.
  const std::string first(70, 'a'), second(20, 'b');
  // The first paragraph has to break at its soft hyphen, the second fits on one line and must not
  // show it.
  const Package package = word_package("<w:p><w:r><w:t>" + first + "</w:t><w:softHyphen/><w:t>" + second +
                                       "</w:t></w:r></w:p><w:p><w:r><w:t>co</w:t><w:softHyphen/><w:t>operar</w:t></w:r></w:p>");
  const DocumentLayout layout = lay_out_package(package);
  const auto broken = lines_of(layout, 0);
  ASSERT_EQ(broken.size(), 2u);
  // The hyphen drawn at the break takes room too: 71 characters of the 78 that fit.
  EXPECT_EQ(broken[0]->text, first + "-");
  EXPECT_EQ(broken[1]->text, second);
  // The 70 letters take offsets 0 to 69 and the soft hyphen 70, so the next line starts at 71.
  EXPECT_EQ(broken[1]->line->start, 71u) << "the soft hyphen keeps its offset";
  const auto whole = lines_of(layout, 1);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0]->text, "cooperar");
  // Eight letters are shown, but the line ends at offset 9 because the hidden soft hyphen still
  // counts.
  EXPECT_EQ(whole[0]->line->end, 9u);
}

TEST(WordCharacters, AnEditKeepsTheSymbolMarkup) {
  const std::string element =
      "<w:p><w:r><w:t xml:space=\"preserve\">Casilla </w:t><w:sym w:font=\"Wingdings\" w:char=\"F0A8\"/>"
      "<w:noBreakHyphen/><w:ptab w:relativeTo=\"margin\" w:alignment=\"right\" w:leader=\"none\"/><w:t>fin</w:t></w:r></w:p>";
  const Package package = word_package(element);
  auto model = read_document_model(package, load_style_sheet(package));
  ASSERT_TRUE(model);
  // The positional tab reads as an ordinary tab character, and the symbol and the hyphen as one
  // character each.
  EXPECT_EQ(model->paragraphs[0]->text, "Casilla ◻-\tfin");
  edit::ParagraphRewrite rewrite;
  rewrite.change.start = 0;
  // Offsets 0 to 7 cover the seven letters of "Casilla" and leave the blank after it, which is why
  // "Opción " with a blank is looked for below.
  rewrite.change.end = 7;
  rewrite.change.replacement = U"Opción";
  auto rewritten = edit::rewrite_paragraph(element, *model->paragraphs[0], rewrite);
  ASSERT_TRUE(rewritten) << rewritten.error().message;
  // The elements must come back as markup. If the symbol or the hyphen were written out as plain
  // characters, the text would read the same but the font and code of the symbol would be lost.
  EXPECT_NE(rewritten->find("<w:sym w:font=\"Wingdings\" w:char=\"F0A8\"/>"), std::string::npos) << *rewritten;
  EXPECT_NE(rewritten->find("<w:noBreakHyphen/>"), std::string::npos);
  EXPECT_NE(rewritten->find("<w:ptab w:relativeTo=\"margin\""), std::string::npos);
  EXPECT_NE(rewritten->find(">Opción "), std::string::npos);
}

TEST(WordTabs, StopsPlaceTheTextAfterTheTab) {
  // The header style as Word writes it: a centre stop and a right stop at the margin.
  const std::string styles = styles_xml(
      "<w:style w:type=\"paragraph\" w:styleId=\"Encabezado\"><w:name w:val=\"header\"/><w:pPr><w:tabs>"
      "<w:tab w:val=\"center\" w:pos=\"4680\"/><w:tab w:val=\"right\" w:pos=\"9360\"/></w:tabs></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Lista\"><w:name w:val=\"Lista\"/><w:pPr><w:tabs>"
      "<w:tab w:val=\"left\" w:pos=\"2880\"/></w:tabs></w:pPr></w:style>");
  // 1440 twips make a grid of 96 px, against the 48 px that the cases without settings expect.
  const std::string settings = "<?xml version=\"1.0\"?><w:settings " + std::string(docx::testing::kWordNamespaces) +
                               "><w:defaultTabStop w:val=\"1440\"/></w:settings>";
  // Positions in the markup are in twips, 1440 to the inch, so 15 make a pixel. The expected
  // values add them to the column's left edge at 96 px and subtract the part of the text that
  // belongs before the stop, at 8 px a character.
  struct Case {
    const char* name;
    std::string paragraph;
    double last_run_x;  // where the text after the last tab starts
    bool with_settings = false;
  };
  const auto tabs = [](std::string_view stops) { return "<w:pPr><w:tabs>" + std::string(stops) + "</w:tabs></w:pPr>"; };
  // A left stop at 2880 puts the text at 96 + 192. The centre stop at 4680 is 312 px in, less half
  // of the 48 px of "centro". The decimal stop at 4320 is 288 px in, less the 24 px of "123"
  // before the comma. Text at a right stop ends there, so "15" starts 16 px before it. In the
  // header style the first tab goes to the centre stop and the second to the right one at 720,
  // where the 15 characters of "Página 1 de 100" end.
  const std::vector<Case> cases{
      {"left stop", "<w:p>" + tabs("<w:tab w:val=\"left\" w:pos=\"2880\"/>") + "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>",
       96 + 192},
      {"centre stop", "<w:p>" + tabs("<w:tab w:val=\"center\" w:pos=\"4680\"/>") +
                          "<w:r><w:t>a</w:t><w:tab/><w:t>centro</w:t></w:r></w:p>",
       96 + 312 - 24},
      {"decimal stop", "<w:p>" + tabs("<w:tab w:val=\"decimal\" w:pos=\"4320\"/>") +
                           "<w:r><w:t>a</w:t><w:tab/><w:t>123,45</w:t></w:r></w:p>",
       96 + 288 - 24},
      {"right stop at the margin", "<w:p>" + tabs("<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"9350\"/>") +
                                       "<w:r><w:t>Capítulo 1</w:t><w:tab/><w:t>15</w:t></w:r></w:p>",
       96 + 9350.0 / 15 - 16},
      {"header style, two tabs", "<w:p><w:pPr><w:pStyle w:val=\"Encabezado\"/></w:pPr><w:r><w:t>Informe</w:t><w:tab/><w:tab/>"
                                 "<w:t>Página 1 de 100</w:t></w:r></w:p>",
       720 - 15 * 8},
      {"a cleared style stop", "<w:p><w:pPr><w:pStyle w:val=\"Lista\"/><w:tabs><w:tab w:val=\"clear\" w:pos=\"2880\"/></w:tabs>"
                               "</w:pPr><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>",
       96 + 48},
      {"the style's stop", "<w:p><w:pPr><w:pStyle w:val=\"Lista\"/></w:pPr><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>",
       96 + 192},
      {"default grid from the settings", "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>", 96 + 96, true},
      {"grid after the last stop", "<w:p>" + tabs("<w:tab w:val=\"left\" w:pos=\"600\"/>") +
                                       "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:tab/><w:t>c</w:t></w:r></w:p>",
       96 + 96},
      {"hanging indent", "<w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr><w:r><w:t>1.</w:t><w:tab/>"
                         "<w:t>Texto</w:t></w:r></w:p>",
       96 + 48},
      {"positional tab", "<w:p><w:r><w:t>Informe</w:t><w:ptab w:relativeTo=\"margin\" w:alignment=\"right\" "
                         "w:leader=\"none\"/><w:t>Página 1</w:t></w:r></w:p>",
       720 - 64},
  };
  // The cases without a usable stop fall on the default grid of 48 px. With a stop at 600 twips,
  // "b" runs from 40 to 48 px and ends exactly on a grid position, so the next tab has to go on to
  // 96. With the hanging indent the line starts at 24 px, "1." ends at 40, and the tab stops at
  // the left indent of 48.
  for (const Case& c : cases) {
    std::map<std::string, std::string> parts{{"word/styles.xml", styles}};
    // The other cases have no settings part at all, so the grid width has to come from the
    // built-in default.
    if (c.with_settings) parts["word/settings.xml"] = settings;
    const DocumentLayout layout = lay_out_package(word_package(c.paragraph, parts));
    const auto lines = lines_of(layout, 0);
    // One line per case: text pushed past the right margin would wrap and show up here.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    ASSERT_FALSE(lines[0]->runs.empty()) << c.name;
    // The last run is the text after the last tab, and its x is where the tab put it.
    EXPECT_NEAR(lines[0]->runs.back().x, c.last_run_x, 0.01) << c.name;
  }
}

TEST(WordTabs, LeadersFillTheGapAndBarStopsDrawRules) {
  // The first paragraph is like an entry in a table of contents. In the second, the tab after
  // "Firma" must pass the bar stop at 96 px, which places no text, and reach the left stop at 288
  // px, the one with the underscore leader.
  const Package package = word_package(
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"9350\"/></w:tabs></w:pPr>"
      "<w:r><w:t>Introducción</w:t><w:tab/><w:t>3</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"bar\" w:pos=\"1440\"/><w:tab w:val=\"left\" w:leader=\"underscore\" "
      "w:pos=\"4320\"/></w:tabs></w:pPr><w:r><w:t>Firma</w:t><w:tab/><w:t>x</w:t></w:r></w:p>");
  const DocumentLayout layout = lay_out_package(package);
  const auto toc = lines_of(layout, 0);
  ASSERT_EQ(toc.size(), 1u);
  // toc[0] is safe to read only after the size check above, and the number is the last run because
  // it follows the tab.
  const TextItemRun& number = toc[0]->runs.back();
  EXPECT_EQ(number.text, "3");
  EXPECT_NEAR(end_of(number), 96 + 9350.0 / 15, 0.01) << "the page number ends at the stop";
  const auto leaders = leaders_of(layout);
  // One leader per paragraph in display order, so the dots come first and the underscores second.
  ASSERT_EQ(leaders.size(), 2u);
  const TextItem& dots = *leaders[0];
  EXPECT_EQ(dots.paragraph_index, 0u);
  EXPECT_EQ(dots.text.find_first_not_of('.'), std::string::npos);
  // The twelve characters of "Introducción" at 8 px each.
  const double title_end = 96 + 12 * 8;
  EXPECT_GT(dots.runs[0].x, title_end);
  EXPECT_LT(end_of(dots.runs[0]), number.x);
  // The gap runs from 192 px to about 711, room for some 64 dots of 8 px. The bound of 50 leaves
  // space for a margin at both ends.
  EXPECT_GT(dots.text.size(), 50u) << "the dots fill the gap";
  EXPECT_EQ(leaders[1]->text.find_first_not_of('_'), std::string::npos);

  int bars = 0;
  // A bar stop shows as a vertical rule, recognised by its equal x values. At 1440 twips it stands
  // 96 px into the column, and it is as tall as the line it belongs to.
  for (const DisplayItem& item : layout.pages[0].items)
    if (const auto* rule = std::get_if<LineItem>(&item); rule && rule->x1 == rule->x2) {
      ++bars;
      EXPECT_NEAR(rule->x1, 96 + 96, 0.01);
      EXPECT_NEAR(rule->y2 - rule->y1, lines_of(layout, 1)[0]->height, 0.01);
    }
  EXPECT_EQ(bars, 1);
}

TEST(WordParagraphBoxes, ParagraphsWithTheSameBordersShareOneShadedBox) {
  // Borders, fill and spacing are the same text in three paragraphs, so that they count as one
  // group. The 160 twips after each paragraph leave gaps that the shared box has to bridge.
  const std::string box =
      "<w:pPr><w:pBdr><w:top w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/>"
      "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"auto\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"1\" w:color=\"auto\"/>"
      "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"auto\"/></w:pBdr>"
      "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"D9E2F3\"/><w:spacing w:after=\"160\"/></w:pPr>";
  // The fourth paragraph has no box. It shows where the shared one must end.
  const Package package = word_package("<w:p>" + box + "<w:r><w:t>Uno</w:t></w:r></w:p><w:p>" + box +
                                       "<w:r><w:t>Dos</w:t></w:r></w:p><w:p>" + box +
                                       "<w:r><w:t>Tres</w:t></w:r></w:p><w:p><w:r><w:t>Fuera</w:t></w:r></w:p>");
  const DocumentLayout layout = lay_out_package(package);
  ASSERT_EQ(layout.pages.size(), 1u);
  const auto first = lines_of(layout, 0), last = lines_of(layout, 2), outside = lines_of(layout, 3);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(last.size(), 1u);
  ASSERT_EQ(outside.size(), 1u);
  std::vector<const LineItem*> across, down;
  std::vector<const ShapeItem*> fills;
  // Places in the item list, compared at the end: items are painted in this order, so what comes
  // earlier lies behind.
  std::size_t fill_position = 0, first_text_position = 0;
  const auto& items = layout.pages[0].items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Rules with equal y values are horizontal; the others here are the vertical sides.
    if (const auto* rule = std::get_if<LineItem>(&items[i])) (rule->y1 == rule->y2 ? across : down).push_back(rule);
    if (const auto* shape = std::get_if<ShapeItem>(&items[i])) {
      fills.push_back(shape);
      fill_position = i;
    }
    if (const auto* text = std::get_if<TextItem>(&items[i]); text && text->paragraph_index == 0) first_text_position = i;
  }
  // Separate boxes would give six horizontal rules, two for each paragraph.
  ASSERT_EQ(across.size(), 2u) << "one top and one bottom rule for the three";
  EXPECT_LT(across[0]->y1, first[0]->line->top + 0.01);
  EXPECT_GT(across[1]->y1, last[0]->line->top + last[0]->height - 0.01);
  EXPECT_LT(across[1]->y1, outside[0]->line->top);
  ASSERT_EQ(down.size(), 2u) << "a left and a right rule, unbroken";
  // Each side has to run from the first line to the last in a single piece. The 2 px of slack
  // allow for the rule starting or ending a little inside the line box.
  for (const LineItem* rule : down) {
    EXPECT_LT(rule->y1, first[0]->line->top + 2.0);
    EXPECT_GT(rule->y2, last[0]->line->top + last[0]->height - 2.0);
  }
  // The left and right borders keep their distance from the text by standing outside the column,
  // which runs from 96 to 720.
  EXPECT_LT(down[0]->x1, 96.0);
  EXPECT_GT(down[1]->x1, 720.0);
  // Three separate fills would leave the spacing between the paragraphs unshaded.
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0]->fill, std::optional<std::string>("#D9E2F3"));
  EXPECT_FALSE(fills[0]->stroke);
  EXPECT_FALSE(fills[0]->paragraph_index) << "not a picture the pointer could pick";
  EXPECT_LE(fills[0]->y, first[0]->line->top);
  EXPECT_GE(fills[0]->y + fills[0]->height, last[0]->line->top + last[0]->height);
  // The spacing after the last boxed paragraph must not carry the shading into the text outside.
  EXPECT_LT(fills[0]->y + fills[0]->height, outside[0]->line->top);
  EXPECT_LT(fill_position, first_text_position) << "the fill is painted behind the text";
}

// The left edge of each cell box of the first row, then the right edge of the last.
std::vector<double> cell_edges(const DocumentLayout& layout) {
  // Relies on the cells of a row coming from left to right: `right` is overwritten with each cell
  // and ends as the edge of the last one. Cells of other rows are skipped, and a second table on
  // the page would mix its first row in, so the documents here hold one table.
  std::vector<double> edges;
  double right = 0.0;
  for (const DisplayItem& item : layout.pages[0].items)
    if (const auto* cell = std::get_if<TableCellItem>(&item); cell && cell->row == 0) {
      edges.push_back(cell->x);
      right = cell->x + cell->width;
    }
  edges.push_back(right);
  return edges;
}

// Both arguments are inserted as markup, so the caller passes whole elements; empty properties
// give an empty w:tcPr.
std::string cell(std::string_view properties, std::string_view run) {
  return "<w:tc><w:tcPr>" + std::string(properties) + "</w:tcPr><w:p><w:r>" + std::string(run) + "</w:r></w:p></w:tc>";
}

struct TableCase {
  const char* name;
  std::string table;
  std::vector<double> edges;  // cell lefts of the first row, then its right edge
};

// Lays out each table in a document of its own and compares the edges of its first row. A wrong
// number of edges leaves the function at once, because ASSERT_EQ returns from it, and the cases
// after that one are not run.
void expect_edges(const std::vector<TableCase>& cases) {
  for (const TableCase& c : cases) {
    const DocumentLayout layout = lay_out_package(word_package("<w:tbl>" + c.table + "</w:tbl><w:p/>"));
    const std::vector<double> edges = cell_edges(layout);
    ASSERT_EQ(edges.size(), c.edges.size()) << c.name;
    for (std::size_t i = 0; i < edges.size(); ++i) EXPECT_NEAR(edges[i], c.edges[i], 0.01) << c.name << " edge " << i;
  }
}

// One cell for each property string, all with the same short text, so that the widths given in the
// markup decide and not the content.
std::string cells(std::initializer_list<std::string_view> properties) {
  std::string out;
  for (std::string_view p : properties) out += cell(p, "<w:t>c</w:t>");
  return out;
}

TEST(WordTables, IndentGridBeforeAndPreferredWidthsPlaceTheCells) {
  // Three columns of 2000 twips, 133.33 px each and 400 px together.
  const std::string grid = "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
  // An indent of 720 twips moves the table 48 px in, to 144. With gridBefore the row skips one
  // column and starts at 96 + 133.33. A pct width counts in fiftieths of a percent unless it has a
  // sign: 2500 is half of 624, so 312 px in columns of 104, and "100%" gives columns of 208.
  // Without a grid, 1250 makes the first cell a quarter, 156 px, and the automatic cell takes the
  // rest.
  const std::vector<TableCase> cases{
      {"indent", "<w:tblPr><w:tblInd w:w=\"720\" w:type=\"dxa\"/></w:tblPr>" + grid + "<w:tr>" + cells({"", "", ""}) + "</w:tr>",
       {144, 144 + 400.0 / 3, 144 + 800.0 / 3, 544}},
      {"grid before", "<w:tblPr/>" + grid + "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/><w:wBefore w:w=\"2000\" w:type=\"dxa\"/></w:trPr>" +
                          cells({"", ""}) + "</w:tr>",
       {96 + 400.0 / 3, 96 + 800.0 / 3, 496}},
      {"half the page", "<w:tblPr><w:tblW w:w=\"2500\" w:type=\"pct\"/></w:tblPr>" + grid + "<w:tr>" + cells({"", "", ""}) + "</w:tr>",
       {96, 200, 304, 408}},
      {"percent written with a sign", "<w:tblPr><w:tblW w:w=\"100%\" w:type=\"pct\"/></w:tblPr>" + grid + "<w:tr>" +
                                          cells({"", "", ""}) + "</w:tr>",
       {96, 304, 512, 720}},
      {"no grid: cell widths", "<w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/></w:tblPr><w:tr>" +
                                   cells({"<w:tcW w:w=\"1250\" w:type=\"pct\"/>", "<w:tcW w:w=\"0\" w:type=\"auto\"/>"}) + "</w:tr>",
       {96, 252, 720}},
      {"fixed layout keeps a wide grid", "<w:tblPr><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"6000\"/>"
                                         "<w:gridCol w:w=\"6000\"/></w:tblGrid><w:tr>" + cells({"", ""}) + "</w:tr>",
       {96, 496, 896}},
      {"autofit shrinks a wide grid", "<w:tblPr/><w:tblGrid><w:gridCol w:w=\"6000\"/><w:gridCol w:w=\"6000\"/></w:tblGrid><w:tr>" +
                                          cells({"", ""}) + "</w:tr>",
       {96, 408, 720}},
  };
  // The last two cases hold the same grid of two 400 px columns, 176 px wider than the page's
  // column. Fixed layout keeps them and runs past the margin to 896; autofit scales them to 312 px
  // each so that the table ends at 720.
  expect_edges(cases);
}

// Cells without a preferred width holding 12 pt text (8 px a character with the fixed measurer).
std::string auto_cells(std::initializer_list<std::string_view> texts) {
  // The run size is written into each cell because the expected widths are counted in characters
  // of 8 px. w:sz counts half points, so 24 is 12 pt.
  std::string out;
  for (std::string_view text : texts)
    out += cell("<w:tcW w:w=\"0\" w:type=\"auto\"/>", "<w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>" + std::string(text) + "</w:t>");
  return out;
}

TEST(WordTables, AutofitColumnsWithoutWidthsFollowTheirContent) {
  // The first row holds the wider text in both columns, so "Nombre" and "Edad" set the widths and
  // the second row has to follow them.
  const std::string rows = "<w:tr>" + auto_cells({"Nombre", "Edad"}) + "</w:tr><w:tr>" + auto_cells({"Ana", "30"}) + "</w:tr>";
  const std::string long_word(100, 'a');
  // Each column: its widest text and the default cell margins of 7.2 px on both sides.
  const double name = 6 * 8 + 14.4, age = 4 * 8 + 14.4, wide = 100 * 8 + 14.4, narrow = 8 + 14.4;
  // The name column needs 62.4 px and the age column 46.4, so the edges fall at 158.4 and 204.8.
  // When the table must be 624 px wide, the columns share it in the ratio of these needs: the name
  // column gets 624 × 62.4 / 108.8, about 357.9 px. The long word needs 814.4 px against 22.4 for
  // "x" and gets about 607.3 of the 624. Fixed layout ignores the content and gives 312 px to
  // each.
  const std::vector<TableCase> cases{
      {"as wide as the content", "<w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>" + rows, {96, 96 + name, 96 + name + age}},
      {"content wider than the page shares it",
       "<w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLayout w:type=\"autofit\"/></w:tblPr><w:tr>" +
           auto_cells({long_word, "x"}) + "</w:tr>",
       {96, 96 + 624 * wide / (wide + narrow), 720}},
      {"a table width spreads in proportion", "<w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/></w:tblPr>" + rows,
       {96, 96 + 624 * name / (name + age), 720}},
      {"fixed layout shares the width evenly",
       "<w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblLayout w:type=\"fixed\"/></w:tblPr>" + rows, {96, 408, 720}},
  };
  expect_edges(cases);
  // The content stays on one line in a column as wide as it.
  const DocumentLayout layout = lay_out_package(word_package("<w:tbl><w:tblPr/>" + rows + "</w:tbl><w:p/>"));
  std::vector<std::string> texts;
  for (const TextItem* item : testing::text_items(layout.pages[0]))
    if (!item->text.empty()) texts.push_back(item->text);
  // One item per cell means no text was wrapped. The columns have no slack beyond the margins, so
  // a small rounding loss in their width would already break a word.
  EXPECT_EQ(texts, (std::vector<std::string>{"Nombre", "Edad", "Ana", "30"}));
}

TEST(WordTables, AGridOfFiftyThousandColumnsIsRefusedWithAMessage) {
  std::string grid;
  // The columns alone go over the limit: the row has two cells, far below the 100,000 allowed.
  for (int i = 0; i < 50000; ++i) grid += "<w:gridCol w:w=\"10\"/>";
  const Package package = word_package("<w:p><w:r><w:t>Antes</w:t></w:r></w:p><w:tbl><w:tblPr/><w:tblGrid>" + grid +
                                       "</w:tblGrid><w:tr>" + cells({"", ""}) + "</w:tr></w:tbl><w:p/>");
  testing::FixedMeasurer host;
  // Calls the JSON entry point directly instead of lay_out_package, since the test needs the error
  // and the state the call leaves behind.
  ModelCache models(load_style_sheet(package));
  LayoutState state;
  CanvasLayoutRequest request;
  request.measurer = &host;
  auto json = compute_document_layout_json(package, models, request, state);
  ASSERT_FALSE(json);
  // The whole message is compared, including the thousands written with points and the table's
  // number counted from 1.
  EXPECT_EQ(json.error().message,
            "La tabla 1 tiene 50.000 columnas y 2 celdas; el editor solo muestra tablas de hasta 1.000 columnas y "
            "100.000 celdas.");
  // A refused document must not leave a layout in the state that a later call could take for a
  // finished one.
  EXPECT_FALSE(state.last_layout) << "nothing laid out";
}

TEST(WordDropCaps, TheLetterStandsBesideTheFirstLinesOfTheNextParagraph) {
  struct Case {
    const char* name;
    std::string frame;
    std::size_t lines;      // lines of the next paragraph beside the letter
    double letter_x;        // the letter is 32 px wide (48 pt, half an em per character)
    double text_x;          // where those lines start
  };
  // The 150 twips of hSpace are 10 px. A dropped letter stands at the column's edge, 96, and
  // pushes the lines beside it to 96 + 32 + 10 = 138. A letter in the margin stands at 96 - 32 -
  // 10 = 54, and the lines beside it stay at 96.
  const Case cases[] = {
      {"drop", "<w:framePr w:dropCap=\"drop\" w:lines=\"3\" w:hSpace=\"150\" w:wrap=\"around\" w:vAnchor=\"text\" "
               "w:hAnchor=\"text\"/>",
       3, 96, 96 + 32 + 10},
      {"margin", "<w:framePr w:dropCap=\"margin\" w:lines=\"2\" w:hSpace=\"150\" w:wrap=\"around\" w:vAnchor=\"text\" "
                 "w:hAnchor=\"page\"/>",
       2, 96 - 32 - 10, 96},
  };
  std::string words;
  // Each word with its blank is 64 px wide, so sixty of them fill about seven lines, enough to go
  // on below the letter in both cases.
  for (int i = 0; i < 60; ++i) words += "palabra ";
  for (const Case& c : cases) {
    // The letter is a paragraph of its own with a frame, and the text it belongs to is the
    // paragraph after it. That is why they are looked up as paragraphs 0 and 1.
    const std::string body = "<w:p><w:pPr>" + c.frame +
                             "<w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:r><w:rPr>"
                             "<w:position w:val=\"-7\"/><w:sz w:val=\"96\"/></w:rPr><w:t>D</w:t></w:r></w:p>"
                             "<w:p><w:r><w:t xml:space=\"preserve\">" + words + "</w:t></w:r></w:p>";
    const DocumentLayout layout = lay_out_package(word_package(body));
    ASSERT_EQ(layout.pages.size(), 1u) << c.name;
    const std::vector<const TextItem*> letter = lines_of(layout, 0);
    const std::vector<const TextItem*> text = lines_of(layout, 1);
    ASSERT_EQ(letter.size(), 1u) << c.name;
    // Leaves at least two lines below the letter, so that the return to the full width is tested
    // as well.
    ASSERT_GT(text.size(), c.lines + 1) << c.name;
    EXPECT_EQ(letter[0]->text, "D") << c.name;
    EXPECT_NEAR(letter[0]->x, c.letter_x, 0.01) << c.name;
    // The letter's run also carries a w:position of -7, and the item's baseline must still match
    // that of the text line.
    EXPECT_NEAR(letter[0]->y, text[c.lines - 1]->y, 0.01) << c.name << ": on the baseline of the last line beside it";
    EXPECT_NEAR(text[0]->line->top, 96, 0.01) << c.name << ": the letter takes no room above the text";
    // Lines beside the letter start at text_x. From the line numbered c.lines on, counting from 0,
    // the text is back at the column's edge.
    for (std::size_t k = 0; k < text.size(); ++k)
      EXPECT_NEAR(text[k]->x, k < c.lines ? c.text_x : 96, 0.01) << c.name << " line " << k;
  }
}

// Kerned text is an eighth narrower: 7 px a character at 16 px against 8.
class KerningMeasurer : public TextMeasurer {
 public:
  // Half the size for each character, as the fixed measurer gives for 16 px text.
  std::optional<double> measure(std::string_view text, std::string_view, double size_px, bool, bool) override {
    return static_cast<double>(code_points(text)) * size_px / 2.0;
  }
  std::optional<double> measure_kerned(std::string_view text, std::string_view, double size_px, bool, bool) override {
    // Seven sixteenths of the size, so a line tells by its width which of the two functions was
    // asked.
    return static_cast<double>(code_points(text)) * size_px * 7.0 / 16.0;
  }

 private:
  static std::size_t code_points(std::string_view text) {
    // Counts the bytes that do not continue a UTF-8 character: "ñ" is two bytes, the second is
    // skipped, and the character counts once.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  }
};

TEST(WordKerning, TextTheDocumentKernsIsMeasuredKernedFromItsSizeUp) {
  // Words of nine letters and a blank: 80 px plain, so 7 to the 624 px line; 70 px kerned, so 9.
  std::string words;
  // The blank goes before each word but the first, so the text has no blank at its end.
  for (int i = 0; i < 20; ++i) words += (i ? " " : "") + std::string("palabrasx");
  // Puts the kerning into the document defaults, where it reaches each run that does not set its
  // own. The size of 24 half points keeps the text at 12 pt.
  const auto defaults = [](std::string_view run_properties) {
    return styles_xml("<w:docDefaults><w:rPrDefault><w:rPr>" + std::string(run_properties) +
                      "<w:sz w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>");
  };
  struct Case {
    const char* name;
    std::string styles;
    std::string run_properties;
    std::size_t first_line_words;
  };
  // w:kern is the smallest size to be kerned, in half points: 2 is 1 pt, 32 is 16 pt and 24 is 12
  // pt, which still includes 12 pt text. A value of 0 in the run switches kerning off against the
  // defaults, and 16 switches it on from 8 pt.
  const std::vector<Case> cases{
      {"kerned from 1 pt (as Word writes its defaults)", defaults("<w:kern w:val=\"2\"/>"), "", 9},
      {"kerned only from 16 pt: 12 pt text is not", defaults("<w:kern w:val=\"32\"/>"), "", 7},
      {"kerned from 12 pt: 12 pt text is", defaults("<w:kern w:val=\"24\"/>"), "", 9},
      {"no kerning asked", defaults(""), "", 7},
      {"a run turns the default off", defaults("<w:kern w:val=\"2\"/>"), "<w:rPr><w:kern w:val=\"0\"/></w:rPr>", 7},
      {"a run asks for it", defaults(""), "<w:rPr><w:kern w:val=\"16\"/></w:rPr>", 9},
  };
  for (const Case& c : cases) {
    KerningMeasurer measurer;
    const DocumentLayout layout = lay_out_package(
        word_package("<w:p><w:r>" + c.run_properties + "<w:t>" + words + "</w:t></w:r></w:p>", {{"word/styles.xml", c.styles}}),
        measurer);
    const auto lines = lines_of(layout, 0);
    // A second line has to exist, otherwise the first would hold all twenty words and tell nothing
    // about where it breaks.
    ASSERT_GE(lines.size(), 2u) << c.name;
    const std::string& first = lines[0]->text;
    // Each blank closes a word. A line that ends without one has a last word still to be counted,
    // so 1 is added. Nine kerned words with the blanks between them are 89 characters, 623 px, and
    // just fit 624; at 8 px an eighth word would already reach 632.
    EXPECT_EQ(static_cast<std::size_t>(std::count(first.begin(), first.end(), ' ')) + (first.back() == ' ' ? 0 : 1),
              c.first_line_words)
        << c.name << ": " << first;
    // The painter draws kerned runs kerned, so they say so.
    const bool kerned = c.first_line_words == 9;
    ASSERT_FALSE(lines[0]->runs.empty()) << c.name;
    EXPECT_EQ(lines[0]->runs[0].kerning, kerned) << c.name;
    // The text is plain ASCII, so bytes equal characters. The run must cover the whole line for
    // this to hold, and its width must come from the same kind of measuring as the line break.
    EXPECT_NEAR(lines[0]->runs[0].width, static_cast<double>(first.size()) * (kerned ? 7.0 : 8.0), 1e-9) << c.name;
  }
}

}  // namespace
}  // namespace docx::layout

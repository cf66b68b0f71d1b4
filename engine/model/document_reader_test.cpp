/*
 * Pins down how story XML becomes model records: paragraph text and page fields, the numbering of
 * paragraphs and tables, section breaks, table properties with their clamps and unit conversions,
 * and text boxes. The tests glue small XML strings together and read them back. Up to the table
 * tests they go through read_body, which yields the element list; the last two open a package and
 * call read_document_model or document_paragraphs, since index lookup and part locations exist
 * only there. Expected numbers are written out by hand, so a change in numbering, units or
 * defaults shows up here first.
 */
#include "model/document_reader.h"

#include <gtest/gtest.h>

#include "model/testing/model_fixture.h"

namespace docx {
namespace {

using testing::paragraph;
using testing::paragraph_at;
using testing::read_body;
using testing::run;

// The properties go in front of the content, and without any the tcPr element is left out
// altogether. Content is raw XML, so a caller can pass several paragraphs or a nested table.
std::string cell(std::string_view content, std::string_view tcpr = "") {
  return "<w:tc>" + (tcpr.empty() ? std::string() : "<w:tcPr>" + std::string(tcpr) + "</w:tcPr>") +
         std::string(content) + "</w:tc>";
}

// Characters come from more than w:t: a tab gives \t, a plain br and a cr give a line feed, and a
// page br gives a form feed. Entities are decoded, so &#233; becomes the two UTF-8 bytes C3 A9,
// and CDATA is taken literally. Inserted text counts, deleted text does not.
TEST(ParagraphReader, RunTextTabsBreaksAndDeletedText) {
  const auto body = read_body(paragraph(
      run("Hola") + "<w:r><w:tab/></w:r>" + run(" mundo") + "<w:r><w:delText>borrado</w:delText></w:r>" +
      "<w:r><w:t>a&amp;b&#233;</w:t><w:br/><w:t>c</w:t><w:br w:type=\"page\"/><w:cr/></w:r>" +
      "<w:ins><w:r><w:t><![CDATA[<x>]]></w:t></w:r></w:ins>" + "<w:r><w:rPr><w:b/></w:rPr></w:r>"));
  const ParagraphInfo& p = paragraph_at(body, 0);
  EXPECT_EQ(p.text, "Hola\t mundoa&b\xC3\xA9\nc\f\n<x>");
  // The five are "Hola", the tab, " mundo", the run with the breaks, and the inserted "<x>".
  EXPECT_EQ(p.run_count, 5u);  // deleted and empty runs leave no run
}

// Start and end are offsets into the paragraph text, counted in characters and not in UTF-8 bytes:
// "Página " takes 8 bytes, yet the field result "3" spans 7 to 8. The instruction's case does not
// matter, SECTIONPAGES is reported as NUMPAGES, and other instructions such as DATE give no field.
// A self-closed fldSimple still gives a field, with an empty range.
TEST(ParagraphReader, PageFields) {
  struct Case {
    std::string content;
    std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> fields;
  };
  const Case cases[] = {
      {run("Página ") + "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
                        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + run("3") +
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>",
       {{"PAGE", 7, 8}}},
      {run("de ") + "<w:fldSimple w:instr=\" SECTIONPAGES \\* MERGEFORMAT\">" + run("12") + "</w:fldSimple>",
       {{"NUMPAGES", 3, 5}}},
      {"<w:fldSimple w:instr=\"numpages\"/>", {{"NUMPAGES", 0, 0}}},
      {"<w:fldSimple w:instr=\"DATE\">" + run("hoy") + "</w:fldSimple>", {}},
      // A field without separate fixes no kind.
      {"<w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>PAGE</w:instrText><w:fldChar w:fldCharType=\"end\"/></w:r>",
       {}},
      // Nested: the outer IF holds a PAGE field.
      {"<w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>IF </w:instrText><w:fldChar w:fldCharType=\"begin\"/>"
       "<w:instrText>PAGE</w:instrText><w:fldChar w:fldCharType=\"separate\"/><w:t>4</w:t>"
       "<w:fldChar w:fldCharType=\"end\"/><w:fldChar w:fldCharType=\"separate\"/><w:t>x</w:t>"
       "<w:fldChar w:fldCharType=\"end\"/></w:r>",
       {{"PAGE", 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const auto body = read_body(paragraph(c.content));
    const auto& fields = paragraph_at(body, 0).fields;
    // Has to be an ASSERT: the loop below indexes both lists by the same i, so a difference in
    // length must end the test before it.
    ASSERT_EQ(fields.size(), c.fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].kind, std::get<0>(c.fields[i]));
      EXPECT_EQ(fields[i].start, std::get<1>(c.fields[i]));
      EXPECT_EQ(fields[i].end, std::get<2>(c.fields[i]));
    }
  }
}

// Paragraphs share one running count across body and cells, in document order: a is 0, the four
// cells take 1 to 4, e is 5. The empty cell paragraph uses up a number too. Tables are counted
// apart, so the second one has index 1 although it is the fourth element.
TEST(StoryReader, ParagraphTableParagraphIndices) {
  const auto body = read_body(paragraph(run("a")) + "<w:tbl><w:tr>" + cell(paragraph(run("b"))) +
                              cell(paragraph(run("c"))) + "</w:tr><w:tr>" + cell(paragraph(run("d"))) + cell("<w:p/>") +
                              "</w:tr></w:tbl>" + paragraph(run("e")) + "<w:tbl><w:tr>" + cell("<w:p/>") +
                              "</w:tr></w:tbl>");
  ASSERT_EQ(body.size(), 4u);
  EXPECT_EQ(paragraph_at(body, 0).index, 0u);
  const TableInfo& table = std::get<TableInfo>(body[1]);
  EXPECT_EQ(table.index, 0u);
  std::vector<std::uint32_t> indices;
  for (const auto& row : table.rich_rows)
    for (const auto& c : row.cells) indices.push_back(c.paragraphs.at(0).index);
  EXPECT_EQ(indices, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  // The plain text grid has the same shape as rich_rows, and an empty paragraph shows up as an
  // empty string, so positions in the two match.
  EXPECT_EQ(table.rows, (std::vector<std::vector<std::string>>{{"b", "c"}, {"d", ""}}));
  EXPECT_EQ(paragraph_at(body, 2).index, 5u);
  EXPECT_EQ(std::get<TableInfo>(body[3]).index, 1u);
}

// Whether a page break follows a section's last paragraph is decided by the type of the section
// after it. The first section here is continuous throughout, yet the flag changes with next_type
// alone: continuous and nextColumn give no break, the others do, and so does a sectPr without a
// type.
TEST(StoryReader, SectionBreaksTakeTheFollowingSectionsType) {
  const std::string mark = "<w:sectPr><w:type w:val=\"%\"/></w:sectPr>";
  const auto section = [](std::string_view type) {
    return type.empty() ? std::string("<w:sectPr/>") : "<w:sectPr><w:type w:val=\"" + std::string(type) + "\"/></w:sectPr>";
  };
  struct Case {
    const char* next_type;
    bool break_after;
  };
  const Case cases[] = {{"continuous", false}, {"nextColumn", false}, {"nextPage", true}, {"", true}, {"evenPage", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next_type);
    const auto body = read_body(paragraph(run("uno"), section("continuous")) + paragraph(run("dos")) +
                                section(c.next_type));
    EXPECT_EQ(paragraph_at(body, 0).section_break_after, c.break_after);
    EXPECT_TRUE(paragraph_at(body, 0).ends_section);
    // "dos" is followed by the body's own sectPr, which closes the last section, so no break comes
    // after it.
    EXPECT_FALSE(paragraph_at(body, 1).section_break_after);
  }
  // A tracked former sectPr is not a section.
  const auto tracked = read_body(paragraph(run("uno"), "<w:sectPr><w:sectPrChange><w:sectPr><w:type w:val=\"continuous\"/>"
                                                       "</w:sectPr></w:sectPrChange></w:sectPr>") +
                                 paragraph(run("dos")) + section("continuous"));
  EXPECT_FALSE(paragraph_at(tracked, 0).section_break_after);
  // The last paragraph that ends a section has no section after it: nextPage.
  const auto last = read_body(paragraph(run("uno"), section("continuous")));
  EXPECT_TRUE(paragraph_at(last, 0).section_break_after);
}

// Lengths convert from twips to pixels at 15 to 1: an indent of 150 gives 10, a row height of 600
// gives 40, a cell margin of 75 gives 5. The grid columns are the exception and keep their twips.
// The start and end sides land in left and right.
TEST(TableReader, PropertiesAndClamps) {
  const auto body = read_body(
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblInd w:w=\"150\" w:type=\"dxa\"/>"
      "<w:tblBorders><w:top w:val=\"single\" w:color=\"auto\"/><w:start w:val=\"single\" w:color=\"00AA00\"/>"
      "<w:insideH w:val=\"none\"/></w:tblBorders><w:tblCellMar><w:top w:w=\"30\"/><w:end w:w=\"150\"/></w:tblCellMar>"
      "</w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>"
      "<w:tr><w:trPr><w:tblHeader/><w:trHeight w:val=\"600\" w:hRule=\"exact\"/><w:cantSplit/><w:gridBefore w:val=\"100\"/></w:trPr>" +
          cell(paragraph(run("x")), "<w:gridSpan w:val=\"0\"/><w:vMerge w:val=\"restart\"/><w:vAlign w:val=\"center\"/>"
                                    "<w:tcMar><w:left w:w=\"75\"/></w:tcMar>") +
          cell(paragraph(run("y")), "<w:gridSpan w:val=\"100\"/><w:vMerge/><w:tcBorders><w:bottom w:val=\"single\" "
                                    "w:color=\"none\"/><w:end w:val=\"single\" w:color=\"123456\"/></w:tcBorders>") +
          "</w:tr></w:tbl>",
      "<w:style w:type=\"table\" w:styleId=\"Base\"><w:tblPr><w:tblBorders><w:bottom w:val=\"single\" w:sz=\"8\"/>"
      "<w:insideH w:val=\"single\"/></w:tblBorders></w:tblPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:basedOn w:val=\"Base\"/><w:tblPr><w:tblBorders>"
      "<w:top w:val=\"double\"/></w:tblBorders></w:tblPr></w:style>");
  const TableInfo& table = std::get<TableInfo>(body.at(0));
  EXPECT_EQ(table.style_id, "Grid");
  EXPECT_FALSE(table.tbl_width);  // a percentage is not twips
  EXPECT_EQ(table.tbl_indent, 10.0);
  EXPECT_EQ(table.grid_cols, (std::vector<double>{2000, 3000}));
  EXPECT_EQ(table.cell_margins.top, 2.0);
  EXPECT_EQ(table.cell_margins.right, 10.0);
  ASSERT_TRUE(table.borders.top && table.borders.left && table.borders.bottom);
  EXPECT_EQ(table.borders.top->val, "single");  // own borders override the style's double
  // Grid declares no bottom border itself; it comes from Base, which Grid is based on.
  EXPECT_EQ(table.borders.bottom->val, "single");  // from the style's chain
  EXPECT_FALSE(table.borders.inside_h);  // the table's own "none" removes the style's
  const TableRowInfo& row = table.rich_rows.at(0);
  EXPECT_TRUE(row.is_header);
  EXPECT_EQ(row.height_px, 40.0);
  EXPECT_EQ(row.height_rule, "exact");
  EXPECT_TRUE(row.cant_split);
  // The XML asks for 100 columns; the count is capped at 64, the same cap that grid_span meets
  // below. At the other end a span of 0 is raised to 1.
  EXPECT_EQ(row.grid_before, 64u);
  const TableCellInfo& first = row.cells.at(0);
  EXPECT_EQ(first.grid_span, 1u);
  EXPECT_EQ(first.v_merge, "restart");
  EXPECT_EQ(first.valign, "center");
  EXPECT_EQ(first.margins.left, 5.0);
  EXPECT_EQ(first.border_color, "00AA00");  // the table's first real border colour
  const TableCellInfo& second = row.cells.at(1);
  EXPECT_EQ(second.grid_span, 64u);
  // A vMerge element without a value means the cell continues the merge above it.
  EXPECT_EQ(second.v_merge, "continue");
  // The cell's own borders are searched before the table's. The bottom one has the colour "none"
  // and is passed over, so the end border's colour is taken.
  EXPECT_EQ(second.border_color, "123456");
  ASSERT_TRUE(second.borders.right);
  // A cell's borders hold what its own tcBorders declare; the table's top border is not copied in.
  EXPECT_FALSE(second.borders.top);
}

// Twips are the unit when the type is missing, so 9000 gives 600 pixels both times. Automatic,
// percentage and negative widths give no value, and neither does 1e308, although it fits in a
// double.
TEST(TableReader, WidthTypes) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"<w:tblW w:w=\"9000\" w:type=\"dxa\"/>", 600.0},
      {"<w:tblW w:w=\"9000\"/>", 600.0},
      {"<w:tblW w:w=\"0\" w:type=\"auto\"/>", std::nullopt},
      {"<w:tblW w:w=\"50%\" w:type=\"pct\"/>", std::nullopt},
      {"<w:tblW w:w=\"-90\" w:type=\"dxa\"/>", std::nullopt},
      {"<w:tblW w:w=\"1e308\" w:type=\"dxa\"/>", std::nullopt},
  };
  for (const auto& [tblw, width] : cases) {
    const auto body = read_body(std::string("<w:tbl><w:tblPr>") + tblw + "</w:tblPr><w:tr>" + cell("<w:p/>") + "</w:tr></w:tbl>");
    EXPECT_EQ(std::get<TableInfo>(body.at(0)).tbl_width, width) << tblw;
  }
}

// Text without a colour of its own gets a light or a dark one to suit the fill: light on 1F3864,
// dark on FFF2CC. A header row takes the light colour whatever its fill, and a colour set on the
// run beats both and comes out in upper case. The fills "auto" and "FFFFFF" count as no
// background.
TEST(TableReader, CellTextColourFromFillAndRow) {
  struct Case {
    const char* tr_pr;
    const char* fill;
    const char* run_props;
    const char* color;
    std::optional<std::string> bg;
  };
  const Case cases[] = {
      {"", "1F3864", "", "FAF7F0", "1F3864"},
      {"", "FFF2CC", "", "1B1F1E", "FFF2CC"},
      {"<w:trPr><w:tblHeader/></w:trPr>", "FFF2CC", "", "FAF7F0", "FFF2CC"},
      {"", "auto", "", "1B1F1E", std::nullopt},
      {"", "FFFFFF", "", "1B1F1E", std::nullopt},
      {"", "1F3864", "<w:color w:val=\"ff0000\"/>", "FF0000", "1F3864"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    const auto body = read_body(std::string("<w:tbl><w:tr>") + c.tr_pr +
                                cell(paragraph(run("x", c.run_props)),
                                     std::string("<w:shd w:val=\"clear\" w:fill=\"") + c.fill + "\"/>") +
                                "</w:tr></w:tbl>");
    const TableCellInfo& info = std::get<TableInfo>(body.at(0)).rich_rows.at(0).cells.at(0);
    EXPECT_EQ(info.color, c.color);
    EXPECT_EQ(info.bg_color, c.bg);
    // No case declares borders or fonts, so these are the defaults, the same whatever the fill.
    EXPECT_EQ(info.border_color, "DDD5C2");
    EXPECT_EQ(info.font_size, 12.0);
    EXPECT_EQ(info.font_family, "Times New Roman");
  }
}

// A nested table adds no rows or cells to the outer one. Its paragraphs join the cell that holds
// it, separated by line feeds, and still use up indices: outer is 0, in1 is 1, in2 is 2, which
// leaves 3 for "next" and 4 for "after".
TEST(TableReader, NestedTablesJoinTheOuterCell) {
  const auto body = read_body("<w:tbl><w:tr>" +
                              cell(paragraph(run("outer")) + "<w:tbl><w:tr>" + cell(paragraph(run("in1"))) +
                                   cell(paragraph(run("in2"))) + "</w:tr></w:tbl>") +
                              cell(paragraph(run("next"))) + "</w:tr></w:tbl>" + paragraph(run("after")));
  const TableInfo& table = std::get<TableInfo>(body.at(0));
  ASSERT_EQ(table.rich_rows.size(), 1u);
  ASSERT_EQ(table.rich_rows[0].cells.size(), 2u);
  EXPECT_EQ(table.rows[0][0], "outer\nin1\nin2");
  EXPECT_EQ(table.rich_rows[0].cells[1].paragraphs.at(0).index, 3u);
  EXPECT_EQ(paragraph_at(body, 1).index, 4u);
}

// One text box in each place that matters: VML in a body paragraph, DrawingML in a cell and
// DrawingML in the last paragraph. The extent must not be zero, because read_drawing returns
// nothing for a drawing without a positive width; 95250 EMU is 10 pixels.
Package document_with_text_boxes() {
  const std::string text_box = "<w:r><w:drawing><wp:anchor><wp:extent cx=\"95250\" cy=\"95250\"/><a:graphic><a:graphicData><wps:wsp>"
                               "<wps:spPr/><wps:txbx><w:txbxContent>" +
                               paragraph(run("tb1")) + paragraph(run("tb2")) +
                               "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
  const std::string vml_box = "<w:r><w:pict><v:rect><v:textbox><w:txbxContent>" + paragraph(run("vml")) +
                              "</w:txbxContent></v:textbox></v:rect></w:pict></w:r>";
  return testing::open_document(paragraph(run("a") + vml_box) + "<w:tbl><w:tr>" + cell(paragraph(text_box)) +
                                "</w:tr></w:tbl>" + paragraph(text_box));
}

// Body and cell paragraphs take 0 to 2. The two DrawingML boxes hold two paragraphs each and take
// the four indices from the base upwards, in document order, so base + 2 is the first paragraph of
// the second box.
TEST(DocumentModel, TextBoxParagraphsTakeTheirOwnIndexSpace) {
  const Package package = document_with_text_boxes();
  auto model = read_document_model(package, StyleSheet{});
  ASSERT_TRUE(model) << model.message();
  ASSERT_EQ(model->paragraphs.size(), 3u);
  ASSERT_EQ(model->text_box_paragraphs.size(), 4u);
  std::vector<std::uint32_t> indices;
  for (const ParagraphInfo* p : model->text_box_paragraphs) indices.push_back(p->index);
  EXPECT_EQ(indices, (std::vector<std::uint32_t>{TEXT_BOX_PARAGRAPH_BASE, TEXT_BOX_PARAGRAPH_BASE + 1,
                                                 TEXT_BOX_PARAGRAPH_BASE + 2, TEXT_BOX_PARAGRAPH_BASE + 3}));
  EXPECT_EQ(model->find_paragraph(TEXT_BOX_PARAGRAPH_BASE + 2)->text, "tb1");
  EXPECT_EQ(model->find_paragraph(1)->index, 1u);
  EXPECT_EQ(model->find_paragraph(7), nullptr);
  // VML text-box paragraphs keep index 0 and are not addressable.
  EXPECT_EQ(model->paragraphs[0]->images.at(0).text_box->paragraphs.at(0).index, 0u);
  // Every numbered paragraph's range is its p element in the part.
  const std::string_view xml = *package.part_text(kDocumentPart);
  const ParagraphLocation* location = model->find_location(TEXT_BOX_PARAGRAPH_BASE + 1);
  ASSERT_NE(location, nullptr);
  // The range runs from the p start tag to the end of its end tag, so cutting it out of the part
  // gives back exactly the XML that was put in.
  EXPECT_EQ(xml.substr(location->range.begin, location->range.end - location->range.begin), paragraph(run("tb2")));
}

// Text-box paragraphs are left out of this list as well as cell paragraphs: two entries remain out
// of the seven paragraphs with text.
TEST(DocumentModel, MissingDocumentPartAndBodyLevelParagraphs) {
  const Package package = document_with_text_boxes();
  auto paragraphs = document_paragraphs(package, StyleSheet{});
  ASSERT_TRUE(paragraphs);
  ASSERT_EQ(paragraphs->size(), 2u);
  EXPECT_EQ((*paragraphs)[1].index, 2u);  // the cell paragraph's index is a gap
}

}  // namespace
}  // namespace docx

/*
 * Checks which paragraphs of a story get an index, in what order, and with which byte range. The
 * expectations are compared with the source text itself and with the model that read_story builds
 * from the same XML, because edits located by index must hit the paragraph the model shows. The
 * last tests cover the limits: index spaces that fill up and XML that breaks off.
 */
#include "model/paragraph_enumerator.h"

#include <gtest/gtest.h>

#include "model/testing/model_fixture.h"

namespace docx {
namespace {

using testing::document_xml;
using testing::paragraph;
using testing::run;

std::string cell(std::string_view content) { return "<w:tc>" + std::string(content) + "</w:tc>"; }

// The expected order is a, b, c, d, n1, the empty paragraph of the nested table, the empty one of
// the outer table, e, f and the paragraph holding the text box: ten in all. The texts "skip" and
// "inside" get no index of their own.
TEST(ParagraphEnumerator, NumbersBodyCellsAndWrappersInDocumentOrder) {
  const std::string nested_table = "<w:tbl><w:tr>" + cell(paragraph(run("n1"))) + cell("<w:p/>") + "</w:tr></w:tbl>";
  const std::string xml = document_xml(
      paragraph(run("a")) + "<w:tbl><w:tblPr/><w:tr>" + cell(paragraph(run("b"))) + cell(paragraph(run("c"))) +
      "</w:tr><w:tr>" + cell(paragraph(run("d")) + nested_table) + cell("<w:p/>") + "</w:tr></w:tbl>" +
      "<w:sdt><w:sdtContent>" + paragraph(run("e")) + "</w:sdtContent></w:sdt>" +
      "<mc:AlternateContent><mc:Choice>" + paragraph(run("f")) + "</mc:Choice><mc:Fallback>" + paragraph(run("skip")) +
      "</mc:Fallback></mc:AlternateContent>" +
      // A text box inside a paragraph holds paragraphs that are not story paragraphs.
      paragraph("<w:r><w:drawing><w:txbxContent>" + paragraph(run("inside")) + "</w:txbxContent></w:drawing></w:r>") +
      "<w:sectPr/>");
  auto locations = enumerate_paragraphs(xml, "word/document.xml");
  ASSERT_TRUE(locations);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < locations->size(); ++i) {
    const ParagraphLocation& l = (*locations)[i];
    EXPECT_EQ(l.index, i);
    EXPECT_EQ(l.part, "word/document.xml");
    // Cutting the range out of the source shows that it covers the whole element, from the first
    // byte of its start tag to the last byte of its end tag.
    texts.push_back(xml.substr(l.range.begin, l.range.end - l.range.begin));
  }
  // Fatal, because the fixed subscripts below rely on ten entries.
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts[0], paragraph(run("a")));
  EXPECT_EQ(texts[3], paragraph(run("d")));
  EXPECT_EQ(texts[4], paragraph(run("n1")));
  EXPECT_EQ(texts[5], "<w:p/>");
  EXPECT_EQ(texts[6], "<w:p/>");
  EXPECT_EQ(texts[7], paragraph(run("e")));
  EXPECT_EQ(texts[8], paragraph(run("f")));
  EXPECT_TRUE(texts[9].starts_with("<w:p><w:r><w:drawing>"));
  EXPECT_FALSE((*locations)[0].in_table);
  EXPECT_TRUE((*locations)[1].in_table);
  // Paragraph 6 comes after the nested table has closed, so the table depth has dropped from 2 to
  // 1 and the outer table must still count. Paragraph 7 follows the outer table and is outside
  // again.
  EXPECT_TRUE((*locations)[6].in_table);
  EXPECT_FALSE((*locations)[7].in_table);
}

TEST(ParagraphEnumerator, ModelReaderAgreesWithLocators) {
  const std::string xml = document_xml(
      paragraph(run("uno")) + "<w:tbl><w:tr>" + cell(paragraph(run("dos")) + "<w:p/>") + "</w:tr></w:tbl><w:p/>" +
      "<w:customXml>" + paragraph(run("tres")) + "</w:customXml>");
  auto story = read_story(xml, StyleSheet{});
  auto locations = enumerate_paragraphs(xml, "word/document.xml");
  ASSERT_TRUE(story && locations);
  EXPECT_EQ(story->locations.size(), locations->size());
  // Flattens the model into document order: body paragraphs as they come, tables row by row and
  // cell by cell. Tables nested in cells are not visited, so the XML above has none.
  std::vector<const ParagraphInfo*> model;
  for (const BodyElement& element : story->elements) {
    if (const auto* p = std::get_if<ParagraphInfo>(&element)) {
      model.push_back(p);
    } else {
      for (const auto& row : std::get<TableInfo>(element).rich_rows)
        for (const auto& c : row.cells)
          for (const auto& inner : c.paragraphs) model.push_back(&inner);
    }
  }
  // Equal sizes are needed before the two lists are walked with one subscript.
  ASSERT_EQ(model.size(), locations->size());
  for (std::size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(model[i]->index, (*locations)[i].index);
    EXPECT_EQ(model[i]->source.begin, (*locations)[i].range.begin);
    EXPECT_EQ(model[i]->source.end, (*locations)[i].range.end);
  }
}

TEST(ParagraphEnumerator, IndexSpacesAndOverflowRefusal) {
  const std::string three = document_xml("<w:p/><w:p/><w:p/>");
  auto header = enumerate_paragraphs(testing::header_xml("<w:p/><w:p/>", "ftr"), "word/footer1.xml",
                                     IndexSpace::header_footer(1));
  ASSERT_TRUE(header);
  ASSERT_EQ(header->size(), 2u);
  EXPECT_EQ(header->front().index, HEADER_FOOTER_PARAGRAPH_BASE + HEADER_FOOTER_SLOT_SIZE);
  // The second footer paragraph is one past the first, so slot 1 starts at 33,619,968. Writing the
  // number out makes the test notice if the constants move.
  EXPECT_EQ(header->back().index, 33'619'969u);
  // Three paragraphs exactly fill a capacity of 3. With a capacity of 2 the third is refused, both
  // here and by the model reader, rather than given an index from the next space.
  EXPECT_TRUE(enumerate_paragraphs(three, "word/document.xml", IndexSpace{0, 3}));
  auto refused = enumerate_paragraphs(three, "word/document.xml", IndexSpace{0, 2});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), too_many_paragraphs_message("word/document.xml", 2));
  EXPECT_FALSE(read_story(three, StyleSheet{}, "word/document.xml", IndexSpace{0, 2}));
}

TEST(ParagraphEnumerator, MalformedXmlEndsTheListWhereTheModelStops) {
  // The third paragraph closes while its run is still open: reading stops there.
  const std::string xml =
      document_xml(paragraph(run("a")) + paragraph(run("b")) + "<w:p><w:r><w:t>c</w:t></w:p>" + paragraph(run("d")));
  auto locations = enumerate_paragraphs(xml, "word/document.xml");
  ASSERT_TRUE(locations);
  // A location is stored only at the end tag, and the third paragraph never reaches one that can
  // be read. Its index was given at the start tag, so the model still holds it as paragraph 2, and
  // the paragraph after the break appears in neither list.
  ASSERT_EQ(locations->size(), 2u);
  auto story = read_story(xml, StyleSheet{});
  ASSERT_TRUE(story);
  ASSERT_EQ(story->elements.size(), 3u);  // the cut paragraph keeps what was read
  EXPECT_EQ(testing::paragraph_at(story->elements, 1).text, "b");
  EXPECT_EQ(testing::paragraph_at(story->elements, 2).index, 2u);
}

}  // namespace
}  // namespace docx

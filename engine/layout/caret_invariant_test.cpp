// Over documents laid out by the real layout: every offset of every paragraph that has
// lines gets a caret box, and a click at the box's centre comes back to that position.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "edit/testing/docx_fixture.h"
#include "layout/caret.h"
#include "layout/hit_test.h"
#include "layout/page_layout.h"
#include "model/model_cache.h"

namespace docx::layout {
namespace {

using docx::testing::document_xml;
using docx::testing::make_package;

// Gives no data for any picture, which is enough because the documents below contain none.
class NoPictures final : public PictureSource {
 public:
  std::shared_ptr<const std::string> data_url(std::string_view, std::string_view) override { return nullptr; }
};

// The text goes into the XML unescaped, so it must hold no markup characters. The properties come
// before the run, where WordprocessingML expects w:pPr, and xml:space keeps the trailing blank
// that long_text leaves.
std::string paragraph(std::string_view text, std::string_view properties = "") {
  return "<w:p>" + std::string(properties) + "<w:r><w:t xml:space=\"preserve\">" + std::string(text) +
         "</w:t></w:r></w:p>";
}

// Each seventh word has an "á", two bytes in UTF-8, so mixing up byte and code point offsets would
// show. long_text(2) gives "Párrafo 0 palabra 1 ", trailing blank included.
std::string long_text(int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += (i % 7 == 0 ? "Párrafo " : "palabra ") + std::to_string(i) + " ";
  return text;
}

// Builds a package around the body, lays it out and sends each offset through caret_box and
// hit_test. Extra parts are keyed by their path in the package; a word/document.xml among them is
// overwritten.
void check_round_trips(const std::string& body, std::map<std::string, std::string> extra_parts = {}) {
  extra_parts["word/document.xml"] = document_xml(body);
  Package package = make_package(extra_parts);
  ModelCache models(load_style_sheet(package));
  auto model = models.read_document(package);
  ASSERT_TRUE(model.ok()) << model.message();
  auto info = models.read_document_info(package);
  ASSERT_TRUE(info.ok()) << info.message();
  WidthCache widths;
  Measure measure(widths, nullptr);
  NoPictures pictures;
  const DocumentLayout laid_out = layout_document((*model)->elements, **info, LayoutOptions{}, measure, pictures);
  // Shares the layout's measurer, so partial widths come from the same source as the run positions
  // they are added to.
  CaretGeometry geometry(laid_out.pages, measure);
  ASSERT_FALSE(geometry.lines().empty());

  // Without this, a header that failed to load would go unnoticed, since the body's offsets alone
  // could satisfy the loop below.
  if (extra_parts.contains("word/header1.xml")) {
    EXPECT_TRUE(std::any_of(geometry.lines().begin(), geometry.lines().end(),
                            [](const LineBox& line) { return line.is_header_footer(); }));
  }
  std::map<std::uint32_t, std::uint32_t> lengths;
  for (const LineBox& line : geometry.lines()) lengths[line.paragraph] = std::max(lengths[line.paragraph], line.end);
  std::size_t checked = 0;
  for (const auto& [paragraph, length] : lengths) {
    // Includes the length itself, the position after the last character, so an empty paragraph is
    // still checked at offset 0.
    for (std::uint32_t offset = 0; offset <= length; ++offset) {
      SCOPED_TRACE(std::to_string(paragraph) + ":" + std::to_string(offset));
      const auto box = geometry.caret_box(paragraph, offset, std::nullopt);
      ASSERT_TRUE(box.has_value());
      // Clicks at half the line's height, away from edges shared with neighbouring lines, and on
      // the box's own page, since a header paragraph may have a copy on others. The flag tells
      // hit_test which kind of paragraph is meant.
      const auto hit = hit_test(geometry, laid_out.pages, box->page, box->x, box->y + box->height / 2,
                                paragraph >= HEADER_FOOTER_PARAGRAPH_BASE);
      ASSERT_TRUE(hit.has_value());
      EXPECT_EQ(hit->paragraph, paragraph);
      EXPECT_EQ(hit->offset, offset);
      ++checked;
    }
  }
  // Keeps the test from passing on a layout that yields hardly any offsets.
  EXPECT_GT(checked, 100u);
}

TEST(CaretInvariant, EveryOffsetRoundTripsThroughCaretBoxAndHitTest) {
  const std::string cells = "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr><w:tc>" +
                            paragraph("celda izquierda " + long_text(12)) + "</w:tc><w:tc>" +
                            paragraph("derecha " + long_text(5)) + "</w:tc></w:tr></w:tbl>";
  // Each body stresses another part of the geometry: wrapping with an empty paragraph, justified
  // and centred lines, table cells side by side, and runs that change weight and size within a
  // line.
  const std::vector<std::string> bodies = {
      paragraph(long_text(60)) + paragraph("") + paragraph("corto"),
      paragraph(long_text(40), "<w:pPr><w:jc w:val=\"both\"/></w:pPr>") +
          paragraph(long_text(10), "<w:pPr><w:jc w:val=\"center\"/></w:pPr>"),
      paragraph("antes") + cells + paragraph("después"),
      "<w:p><w:r><w:t>uno</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"> dos </w:t></w:r>"
      "<w:r><w:rPr><w:sz w:val=\"40\"/></w:rPr><w:t>tres</w:t></w:r></w:p>" +
          paragraph(long_text(30)),
  };
  for (const std::string& body : bodies) check_round_trips(body);
}

// Header paragraphs are numbered from HEADER_FOOTER_PARAGRAPH_BASE, so this covers the branch
// where hit_test gets a true flag.
TEST(CaretInvariant, HeaderParagraphsRoundTripWithTheHeaderFlag) {
  const std::string header =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:hdr " + std::string(docx::testing::kWordNamespaces) + ">" +
      paragraph("Encabezado con varias palabras") + paragraph("segunda línea del encabezado") + "</w:hdr>";
  // The id rH ties the section's headerReference to header1.xml; it must be the same in both
  // places for the header to be found.
  const std::string relationships =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rH\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" Target=\"header1.xml\"/>"
      "</Relationships>";
  check_round_trips(paragraph(long_text(30)) + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rH\"/></w:sectPr>",
                    {{"word/header1.xml", header}, {"word/_rels/document.xml.rels", relationships}});
}

}  // namespace
}  // namespace docx::layout

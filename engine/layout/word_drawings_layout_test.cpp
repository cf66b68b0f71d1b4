// Drawings as Word writes them that the engine does not draw itself (charts, diagrams):
// the picture saved for older readers is shown, or at least their room is kept.
#include <gtest/gtest.h>

#include "edit/testing/picture_xml.h"
#include "layout/testing/word_package.h"

namespace docx::layout {
namespace {

using testing::lay_out_package;
using testing::RelatedPart;
using testing::text_items;
using testing::text_paragraph;
using testing::word_package;

constexpr std::string_view kChartUri = "http://schemas.openxmlformats.org/drawingml/2006/chart";

// An inline graphic frame of width × height px holding `graphic_data` (a chart or diagram reference).
std::string frame(std::string_view uri, std::string_view reference, long width, long height) {
  // Extents are written in EMU, 914400 to the inch, so at 96 px to the inch a pixel is 9525: 200
  // px become 1905000.
  return std::string(docx::testing::kDrawingStart) + "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" +
         std::to_string(width * 9525) + "\" cy=\"" + std::to_string(height * 9525) +
         "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"3\" name=\"Gráfico 3\"/>"
         "<wp:cNvGraphicFramePr/><a:graphic><a:graphicData uri=\"" +
         std::string(uri) + "\">" + std::string(reference) + "</a:graphicData></a:graphic></wp:inline></w:drawing>";
}

const std::string kChart = frame(kChartUri, "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rIdChart\"/>", 200, 100);
const std::string kDiagram =
    frame("http://schemas.openxmlformats.org/drawingml/2006/diagram",
          "<dgm:relIds xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" r:dm=\"rIdDm\" "
          "r:lo=\"rIdLo\" r:qs=\"rIdQs\" r:cs=\"rIdCs\"/>",
          200, 100);
// A newer chart kind inside markup compatibility, with the picture Word saves as its fallback.
const std::string kChartWithFallback =
    "<mc:AlternateContent><mc:Choice xmlns:cx1=\"http://schemas.microsoft.com/office/drawing/2015/9/8/chartex\" "
    "Requires=\"cx1\">" +
    frame("http://schemas.microsoft.com/office/drawing/2014/chartex",
          "<cx:chart xmlns:cx=\"http://schemas.microsoft.com/office/drawing/2014/chartex\" r:id=\"rIdChart\"/>", 200, 100) +
    "</mc:Choice><mc:Fallback>" + docx::testing::inline_drawing(200, 100) + "</mc:Fallback></mc:AlternateContent>";

// Finds the line that opens a paragraph. Items without `line` are passed over, and the result is
// null when the paragraph has none on this page. The pointer leads into the page, so the layout
// must outlive it.
const TextItem* first_line(const DisplayPage& page, std::uint32_t paragraph) {
  for (const TextItem* item : text_items(page))
    if (item->paragraph_index == paragraph && item->line && item->line_index == 0) return item;
  return nullptr;
}

// Looks for the text anywhere inside a run, so "antes" also finds the run "antes " with its
// closing blank.
const TextItemRun* run_with(const TextItem& item, std::string_view text) {
  for (const TextItemRun& run : item.runs)
    if (run.text.find(text) != std::string::npos) return &run;
  return nullptr;
}

TEST(WordDrawings, ChartsAndDiagramsShowTheirFallbackPictureOrKeepTheirRoom) {
  struct Case {
    const char* name;
    std::string drawing;
    bool picture;  // the fallback picture is shown
  };
  const Case cases[] = {
      {"chart", kChart, false},
      {"diagram", kDiagram, false},
      {"chart with a fallback picture", kChartWithFallback, true},
  };
  // The picture is nothing but the eight signature bytes of a PNG, with no size to read from it,
  // so the 200 × 100 px expected below must come from the drawing's own extent. The diagram's four
  // relationship ids are not among these parts, which means its room has to be kept without them.
  const std::vector<RelatedPart> related{{"rIdImg1", "image", "media/grafico.png", "\x89PNG\r\n\x1a\n"},
                                         {"rIdChart", "chart", "charts/chart1.xml", "<c:chartSpace/>"}};
  for (const Case& c : cases) {
    // The drawing stands in a run between two words of the same paragraph, so the gap between the
    // words shows the room it was given. The second paragraph shows how far the line pushes down
    // what follows.
    const std::string body = "<w:p><w:r><w:t xml:space=\"preserve\">antes </w:t></w:r><w:r>" + c.drawing +
                             "</w:r><w:r><w:t>despues</w:t></w:r></w:p>" + text_paragraph("siguiente");
    const DocumentLayout layout = lay_out_package(word_package(body, related));
    ASSERT_EQ(layout.pages.size(), 1u) << c.name;
    const DisplayPage& page = layout.pages[0];
    const TextItem* line = first_line(page, 0);
    ASSERT_NE(line, nullptr) << c.name;
    const TextItemRun* before = run_with(*line, "antes");
    const TextItemRun* after = run_with(*line, "despues");
    // Both runs are read through these pointers next, so a missing one has to end the test here.
    ASSERT_TRUE(before && after) << c.name;
    EXPECT_NEAR(after->x, before->x + before->width + 200, 0.01) << c.name << ": the text goes on after the drawing";
    ASSERT_TRUE(line->line) << c.name;
    EXPECT_GE(line->height, 100.0) << c.name << ": the line is as tall as the drawing";
    const TextItem* next = first_line(page, 1);
    ASSERT_NE(next, nullptr) << c.name;
    // Heights grow downwards: a 100 px drawing in the first line must put the next paragraph at
    // least 100 px lower.
    EXPECT_GE(next->line->top, line->line->top + 100.0) << c.name;

    std::vector<const ImageItem*> images;
    for (const DisplayItem& item : page.items)
      if (const auto* image = std::get_if<ImageItem>(&item)) images.push_back(image);
    // The case with a fallback must give one picture and not a second item for the chart in
    // mc:Choice. The assertion also guards images[0] below.
    ASSERT_EQ(images.size(), c.picture ? 1u : 0u) << c.name;
    if (!c.picture) continue;
    EXPECT_NEAR(images[0]->x, before->x + before->width, 0.01) << c.name;
    EXPECT_NEAR(images[0]->width, 200.0, 0.01) << c.name;
    EXPECT_NEAR(images[0]->height, 100.0, 0.01) << c.name;
    // An item's y for text is its baseline and for a picture its top edge, so the picture's bottom
    // is y plus height.
    EXPECT_NEAR(images[0]->y + images[0]->height, line->y, 0.01) << c.name << ": it stands on the baseline";
    EXPECT_EQ(images[0]->paragraph_index, 0u) << c.name;
    // The picture is the first of its paragraph, even though it sits inside mc:Fallback.
    EXPECT_EQ(images[0]->image_index, 0u) << c.name;
  }
}

}  // namespace
}  // namespace docx::layout

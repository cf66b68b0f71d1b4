/*
 * Feeds small WordprocessingML snippets through the body reader and checks the ImageRef records
 * that land on the first paragraph, DrawingML first and VML after. Small builders wrap a fragment
 * in run, drawing and anchor markup, so a case spells out little more than the part it varies.
 * Expected lengths are in units of 96 to the inch, so 9525 EMU or 0.75pt make one unit, and an
 * extent of 952500 EMU comes out as 100. The tests share no state beyond the builders and the
 * constant picture markup.
 */
#include "model/drawing_reader.h"

#include <gtest/gtest.h>

#include "model/testing/model_fixture.h"

namespace docx {
namespace {

using testing::paragraph;
using testing::paragraph_at;
using testing::read_body;
using testing::run;

// The distances and the stacking number are the same for every anchor built here; the placement
// test expects them as 95250 / 9525 = 10 at the top and 190500 / 9525 = 20 at the right. The
// attributes go inside the start tag, so they must be whole name and value pairs, or empty.
std::string anchor(std::string_view attributes, std::string_view inner) {
  return "<w:r><w:drawing><wp:anchor distT=\"95250\" distB=\"0\" distL=\"-5\" distR=\"190500\" relativeHeight=\"251659264\" " +
         std::string(attributes) + ">" + std::string(inner) + "</wp:anchor></w:drawing></w:r>";
}

// Gives a width of 952500 / 9525 = 100 and a height of 50. Position and wrapping are left out, so
// the same markup serves inline and anchored drawings.
constexpr std::string_view kPicture =
    "<wp:extent cx=\"952500\" cy=\"476250\"/><wp:docPr id=\"7\" descr=\"Logo\"/>"
    "<a:graphic><a:graphicData><pic:pic xmlns:pic=\"p\"><pic:blipFill><a:blip r:embed=\"rId5\"/></pic:blipFill>"
    "</pic:pic></a:graphicData></a:graphic>";

// The count check does not stop the test, so an empty list ends in the exception thrown by at(0).
// The reference points into body, which must be a named variable that outlives it.
const ImageRef& only_image(const std::vector<BodyElement>& body) {
  const auto& images = paragraph_at(body, 0).images;
  EXPECT_EQ(images.size(), 1u);
  return images.at(0);
}

TEST(DrawingReader, AnchorPlacementAndWrapping) {
  struct Case {
    const char* attributes;
    const char* wrap_element;
    const char* wrap;
    const char* side;
    bool behind;
  };
  // wrapNone alone does not settle the wrap: behindDoc chooses between behind and inFront, so the
  // first two rows differ in that attribute only. Rows without wrapText expect bothSides.
  const Case cases[] = {
      {"behindDoc=\"1\"", "<wp:wrapNone/>", "behind", "bothSides", true},
      {"behindDoc=\"0\"", "<wp:wrapNone/>", "inFront", "bothSides", false},
      {"behindDoc=\"0\"", "<wp:wrapSquare wrapText=\"largest\"/>", "square", "largest", false},
      {"", "<wp:wrapTopAndBottom/>", "topAndBottom", "bothSides", false},
      {"", "<wp:wrapTight wrapText=\"left\"><wp:wrapPolygon><wp:start x=\"0\" y=\"21600\"/><wp:lineTo x=\"10800\" y=\"0\"/>"
           "</wp:wrapPolygon></wp:wrapTight>",
       "tight", "left", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrap_element);
    // The horizontal position is given as an offset, 1905000 / 9525 = 200, and the vertical one as
    // an alignment, so h_align must stay unset.
    const std::string inner =
        std::string("<wp:positionH relativeFrom=\"page\"><wp:posOffset>1905000</wp:posOffset></wp:positionH>"
                    "<wp:positionV relativeFrom=\"margin\"><wp:align>center</wp:align></wp:positionV>") +
        std::string(kPicture) + c.wrap_element;
    const auto body = read_body(paragraph(anchor(c.attributes, inner)));
    const ImageRef& image = only_image(body);
    EXPECT_TRUE(image.anchored);
    EXPECT_EQ(image.wrap, c.wrap);
    EXPECT_EQ(image.wrap_side, c.side);
    EXPECT_EQ(image.behind_text, c.behind);
    EXPECT_EQ(image.h_relative, "page");
    EXPECT_DOUBLE_EQ(image.h_offset, 200.0);
    EXPECT_EQ(image.v_relative, "margin");
    EXPECT_EQ(image.v_align, "center");
    EXPECT_FALSE(image.h_align);
    EXPECT_DOUBLE_EQ(image.width, 100.0);
    EXPECT_DOUBLE_EQ(image.height, 50.0);
    EXPECT_DOUBLE_EQ(image.dist_top, 10.0);
    EXPECT_DOUBLE_EQ(image.dist_left, 0.0);  // a negative distance is not a length
    EXPECT_DOUBLE_EQ(image.dist_right, 20.0);
    EXPECT_EQ(image.z_order, 251659264);
    EXPECT_EQ(image.doc_pr_id, 7u);
    EXPECT_EQ(image.alt, "Logo");
    EXPECT_EQ(image.rel_id, "rId5");
    EXPECT_FALSE(image.shape);
  }
  // Polygon coordinates become fractions of 21600: (0, 21600) turns into (0, 1) and (10800, 0)
  // into (0.5, 0). The start point counts as the first vertex.
  const auto polygon = read_body(paragraph(anchor("", std::string(kPicture) +
                                                         "<wp:wrapTight><wp:wrapPolygon><wp:start x=\"0\" y=\"21600\"/>"
                                                         "<wp:lineTo x=\"10800\" y=\"0\"/></wp:wrapPolygon></wp:wrapTight>")));
  ASSERT_TRUE(only_image(polygon).wrap_polygon);
  EXPECT_EQ(*only_image(polygon).wrap_polygon, (std::vector<std::pair<double, double>>{{0.0, 1.0}, {0.5, 0.0}}));
}

TEST(DrawingReader, InlinePictureOffsetCountsCodePoints) {
  // The offset counts the text of all earlier runs, 7 + 4 = 11. The ñ takes two bytes in UTF-8, so
  // counting bytes would give 12.
  const auto body = read_body(paragraph(run("Añadir ") + run("una ") +
                                        "<w:r><w:drawing><wp:inline>" + std::string(kPicture) + "</wp:inline></w:drawing></w:r>"));
  const ImageRef& image = only_image(body);
  EXPECT_FALSE(image.anchored);
  EXPECT_EQ(image.wrap, "inline");
  EXPECT_EQ(image.offset, 11u);
}

TEST(DrawingReader, AChartKeepsItsExtentWithoutAPicture) {
  const auto body = read_body(paragraph(
      "<w:r><w:drawing><wp:inline><wp:extent cx=\"952500\" cy=\"476250\"/><a:graphic><a:graphicData>"
      "<c:chart xmlns:c=\"c\" r:id=\"rId9\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>"));
  const auto& images = paragraph_at(body, 0).images;
  ASSERT_EQ(images.size(), 1u);
  EXPECT_DOUBLE_EQ(images[0].width, 100.0);
  EXPECT_DOUBLE_EQ(images[0].height, 50.0);
  // The r:id sits on the chart element and must not be taken for a picture relationship.
  EXPECT_TRUE(images[0].rel_id.empty());
  EXPECT_FALSE(images[0].shape);
}

// Both drawings have a blip and an ordinary height, so the width alone decides that no record is
// made.
TEST(DrawingReader, DrawingsWithoutWidthGiveNothing) {
  const std::string cases[] = {
      // A picture of zero width.
      "<wp:inline><wp:extent cx=\"0\" cy=\"100000\"/><a:blip r:embed=\"rId1\"/></wp:inline>",
      // A forged, absurd width is not a length.
      "<wp:inline><wp:extent cx=\"1e300\" cy=\"100000\"/><a:blip r:embed=\"rId1\"/></wp:inline>",
  };
  for (const std::string& drawing : cases) {
    const auto body = read_body(paragraph("<w:r><w:drawing>" + drawing + "</w:drawing></w:r>"));
    EXPECT_TRUE(paragraph_at(body, 0).images.empty()) << drawing;
  }
}

// The body properties are fixed: left inset 0, top inset 95250 / 9525 = 10, centred anchor, and no
// right inset, so that the default shows. An empty style leaves out the style element instead of
// writing an empty one.
std::string shape(std::string_view sppr, std::string_view style = "", std::string_view txbx = "") {
  return anchor("behindDoc=\"0\"", "<wp:extent cx=\"952500\" cy=\"952500\"/><wp:wrapNone/><a:graphic><a:graphicData>"
                                   "<wps:wsp><wps:spPr>" +
                                       std::string(sppr) + "</wps:spPr>" + std::string(txbx) +
                                       (style.empty() ? "" : "<wps:style>" + std::string(style) + "</wps:style>") +
                                       "<wps:bodyPr lIns=\"0\" tIns=\"95250\" anchor=\"ctr\"/></wps:wsp>"
                                       "</a:graphicData></a:graphic>");
}

TEST(DrawingReader, ShapeFillStrokeAndStyleReferences) {
  struct Case {
    std::string sppr;
    std::string style;
    const char* geometry;
    std::optional<std::string> fill, stroke;
    double stroke_width;
  };
  // accent1 comes out as 4472C4 here, and a shade of 50000 halves each channel: 44, 72 and C4
  // become 22, 39 and 62, hence the stroke 223962 expected below.
  const std::string refs =
      "<a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"><a:shade val=\"50000\"/></a:schemeClr></a:lnRef>"
      "<a:fillRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:fillRef>";
  // Explicit properties win over the references, missing ones fall back to them, and noFill is an
  // explicit choice that blocks them. In the last row the solid fill inside a gradient stop must
  // not pass for the shape's own, and a fillRef of index 0 supplies no colour either.
  const Case cases[] = {
      {"<a:prstGeom prst=\"ellipse\"/><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"
       "<a:ln w=\"19050\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:ln>",
       refs, "ellipse", "FF0000", "00FF00", 2.0},
      {"", refs, "rect", "4472C4", "223962", 1.0},
      {"<a:noFill/><a:ln><a:noFill/></a:ln>", refs, "rect", std::nullopt, std::nullopt, 0.0},
      {"<a:gradFill><a:gsLst><a:gs><a:solidFill><a:srgbClr val=\"123456\"/></a:solidFill></a:gs></a:gsLst></a:gradFill>",
       "<a:fillRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:fillRef>", "rect", std::nullopt, std::nullopt, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sppr);
    const auto body = read_body(paragraph(shape(c.sppr, c.style)));
    const ImageRef& image = only_image(body);
    // Stops the test on failure, since the lines below dereference the shape.
    ASSERT_TRUE(image.shape);
    EXPECT_EQ(image.shape->geometry, c.geometry);
    EXPECT_EQ(image.shape->fill, c.fill);
    EXPECT_EQ(image.shape->stroke, c.stroke);
    EXPECT_DOUBLE_EQ(image.shape->stroke_width, c.stroke_width);
    EXPECT_FALSE(image.text_box);
  }
}

TEST(DrawingReader, TextBoxParagraphsAndInsets) {
  const auto body = read_body(paragraph(
      shape("", "", "<wps:txbx><w:txbxContent>" + paragraph(run("Uno")) + "<w:p/>" + paragraph(run("Tres")) +
                        "</w:txbxContent></wps:txbx>")));
  const ImageRef& image = only_image(body);
  ASSERT_TRUE(image.text_box);
  // The empty paragraph in the middle counts too; without it Tres would be at index 1.
  ASSERT_EQ(image.text_box->paragraphs.size(), 3u);
  EXPECT_EQ(image.text_box->paragraphs[0].text, "Uno");
  EXPECT_EQ(image.text_box->paragraphs[2].text, "Tres");
  EXPECT_DOUBLE_EQ(image.text_box->inset_left, 0.0);
  EXPECT_DOUBLE_EQ(image.text_box->inset_top, 10.0);
  // The markup gives no right inset, so this is the default of 91440 EMU: 91440 / 9525 = 9.6.
  EXPECT_DOUBLE_EQ(image.text_box->inset_right, 9.6);
  EXPECT_EQ(image.text_box->v_anchor, "ctr");
}

TEST(DrawingReader, TextBoxNestingIsBounded) {
  std::string inner = paragraph(run("deepest"));
  // Wraps from the inside out, which puts the innermost paragraph twenty boxes down.
  for (int i = 0; i < 20; ++i) {
    inner = paragraph(shape("", "", "<wps:txbx><w:txbxContent>" + inner + "</w:txbxContent></wps:txbx>"));
  }
  const auto body = read_body(inner);
  std::size_t depth = 0;
  const ParagraphInfo* p = &paragraph_at(body, 0);
  // Follows the first picture of each first paragraph until there is no box or the box is empty,
  // so the test does not fix how the reader cuts off the rest. The final count can match only
  // while kMaxTextBoxDepth is at most 20.
  while (!p->images.empty() && p->images[0].text_box && !p->images[0].text_box->paragraphs.empty()) {
    p = &p->images[0].text_box->paragraphs[0];
    ++depth;
  }
  EXPECT_EQ(depth, kMaxTextBoxDepth);
}

TEST(VmlReader, ShapesStylesAndColours) {
  const auto body = read_body(paragraph(
      run("ab") +
      "<w:r><w:pict><v:group><v:rect style=\"position:absolute;margin-left:10pt;margin-top:1in;width:1.5in;height:72pt;"
      "z-index:-3;mso-position-horizontal:center;mso-position-horizontal-relative:left-margin-area;"
      "mso-position-vertical-relative:line;mso-wrap-distance-left:3pt\" fillcolor=\"#0f0\" strokecolor=\"red [10]\" "
      "strokeweight=\"2pt\" alt=\"caja\"><v:textbox inset=\"1pt,2pt\" style=\"v-text-anchor:middle\"><w:txbxContent>" +
      paragraph(run("dentro")) +
      "</w:txbxContent></v:textbox><w10:wrap xmlns:w10=\"w10\" type=\"square\" side=\"left\"/></v:rect>"
      "<v:oval style=\"width:2cm\" filled=\"f\" stroked=\"false\"/>"
      "<v:shape style=\"width:10pt;height:10pt\"><v:imagedata r:id=\"rId3\"/></v:shape></v:group></w:pict></w:r>"));
  const auto& images = paragraph_at(body, 0).images;
  // The group gives no record of its own; its three shapes come out in document order.
  ASSERT_EQ(images.size(), 3u);
  const ImageRef& rect = images[0];
  EXPECT_TRUE(rect.vml);
  EXPECT_TRUE(rect.anchored);
  EXPECT_EQ(rect.offset, 2u);
  // Inches scale by 96 and points by 4 / 3: 1.5in is 144, 72pt is 96, and the 10pt margin is
  // 13.33.
  EXPECT_DOUBLE_EQ(rect.width, 144.0);
  EXPECT_DOUBLE_EQ(rect.height, 96.0);
  EXPECT_NEAR(rect.h_offset, 13.3333333, 1e-6);
  EXPECT_DOUBLE_EQ(rect.v_offset, 96.0);
  EXPECT_EQ(rect.z_order, -3);
  EXPECT_EQ(rect.h_align, "center");
  // VML names are turned into the DrawingML ones, here left-margin-area into leftMargin and
  // further down middle into ctr, so both kinds of picture use one vocabulary.
  EXPECT_EQ(rect.h_relative, "leftMargin");
  EXPECT_EQ(rect.v_relative, "line");
  EXPECT_DOUBLE_EQ(rect.dist_left, 4.0);
  EXPECT_EQ(rect.wrap, "square");
  EXPECT_EQ(rect.wrap_side, "left");
  EXPECT_EQ(rect.alt, "caja");
  ASSERT_TRUE(rect.shape);
  // Each digit of the short form is doubled, 0f0 to 00FF00, and the bracketed index after a colour
  // name is ignored.
  EXPECT_EQ(rect.shape->fill, "00FF00");
  EXPECT_EQ(rect.shape->stroke, "FF0000");
  EXPECT_NEAR(rect.shape->stroke_width, 8.0 / 3.0, 1e-9);
  ASSERT_TRUE(rect.text_box);
  EXPECT_EQ(rect.text_box->paragraphs.at(0).text, "dentro");
  EXPECT_EQ(rect.text_box->v_anchor, "ctr");
  // The inset lists left and top only: 1pt gives 4 / 3, and the right side keeps its default of
  // 9.6.
  EXPECT_NEAR(rect.text_box->inset_left, 4.0 / 3.0, 1e-9);
  EXPECT_DOUBLE_EQ(rect.text_box->inset_right, 9.6);

  const ImageRef& oval = images[1];
  EXPECT_EQ(oval.shape->geometry, "ellipse");
  // 2cm is 2 / 2.54 * 96 = 75.59. The style has no height, and the record then gets 12.
  EXPECT_NEAR(oval.width, 75.590551, 1e-5);
  EXPECT_DOUBLE_EQ(oval.height, 12.0);
  EXPECT_FALSE(oval.shape->fill);
  EXPECT_FALSE(oval.shape->stroke);
  EXPECT_EQ(images[2].rel_id, "rId3");
}

TEST(VmlReader, DrawingsComeBeforeVmlAndFallbackIsSkipped) {
  // The pict run stands first in the paragraph, yet the drawing must lead the list. Had the
  // fallback been read, its 9pt rectangle would add a third record, 12 wide; the one VML record
  // expected is 5 * 4 / 3 = 20 / 3 wide.
  const auto body = read_body(paragraph(
      "<w:r><w:pict><v:rect style=\"width:5pt\"/></w:pict></w:r>"
      "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:inline>" +
      std::string(kPicture) +
      "</wp:inline></w:drawing></mc:Choice><mc:Fallback><w:pict><v:rect style=\"width:9pt\"/></w:pict></mc:Fallback>"
      "</mc:AlternateContent></w:r>"));
  const auto& images = paragraph_at(body, 0).images;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_FALSE(images[0].vml);
  EXPECT_TRUE(images[1].vml);
  EXPECT_NEAR(images[1].width, 20.0 / 3.0, 1e-9);
}

}  // namespace
}  // namespace docx

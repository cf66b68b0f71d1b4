#include "edit/image_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "edit/testing/edit_session.h"
#include "edit/testing/picture_xml.h"

namespace docx::edit {
namespace {

using testing::anchored_drawing;
using testing::EditSession;
using testing::independent_parse_error;
using testing::inline_drawing;
using testing::part;
using testing::picture_run;
using testing::plain_paragraph;

ImageRef picture(EditSession& s, std::uint32_t paragraph, std::size_t k = 0) {
  auto model = s.models.read_document(s.package);
  if (!model) return {};
  const ParagraphInfo* p = (*model)->find_paragraph(paragraph);
  return p != nullptr && k < p->images.size() ? p->images[k] : ImageRef{};
}

Status update(EditSession& s, std::uint32_t paragraph, std::string_view json, std::uint32_t k = 0) {
  auto done = update_image(s.package, s.models, paragraph, k, json, std::nullopt);
  if (!done) return done.take_error();
  return Ok{};
}

std::string paragraph_with(std::string_view runs, std::string_view properties = "") {
  return "<w:p>" + std::string(properties) + std::string(runs) + "</w:p>";
}

TEST(ImageEdits, SizesKeepTheRatioAndStayInsideTheirLimits) {
  struct Case {
    std::string drawing, update;
    double width, height;
  };
  // The default page leaves 670 × 990 usable pixels.
  const std::vector<Case> cases = {
      {inline_drawing(200, 100), R"({"width":300})", 300, 150},
      {inline_drawing(200, 100), R"({"width":300,"keep_ratio":false})", 300, 100},
      {inline_drawing(200, 100), R"({"height":50})", 100, 50},
      {inline_drawing(200, 100), R"({"height":50,"keep_ratio":false})", 200, 50},
      {inline_drawing(200, 100), R"({"width":1000})", 670, 335},
      {inline_drawing(200, 100), R"({"width":1,"height":1})", 4, 4},
      {anchored_drawing(200, 100), R"({"width":5000})", 4000, 2000},
      {anchored_drawing(1000, 500), R"({"wrap":"inline"})", 1000, 500},
      {inline_drawing(200, 100), R"({"alt":"solo texto"})", 200, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    EditSession s(paragraph_with(picture_run(c.drawing)));
    ASSERT_TRUE(update(s, 0, c.update).ok());
    const ImageRef after = picture(s, 0);
    EXPECT_NEAR(after.width, c.width, 1e-6);
    EXPECT_NEAR(after.height, c.height, 1e-6);
    const std::string written = part(s.package, "word/document.xml");
    EXPECT_EQ(independent_parse_error(written), "");
    // The picture's own frame (a:xfrm/a:ext) follows the drawing's extent.
    const std::string ext = "<a:ext cx=\"" + std::to_string(std::llround(c.width * 9525)) + "\"";
    EXPECT_NE(written.find(ext), std::string::npos) << written;
  }
}

TEST(ImageEdits, WrappingAnInlinePictureAnchorsItNearItsParagraph) {
  EditSession s(paragraph_with(picture_run(inline_drawing(200, 100)), "<w:pPr><w:jc w:val=\"center\"/></w:pPr>"));
  auto result = update_image(s.package, s.models, 0, 0, R"({"wrap":"square","alt":"Logo & <marca>"})", std::nullopt);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, R"({"index":0,"paragraph":0})");
  const ImageRef after = picture(s, 0);
  EXPECT_TRUE(after.anchored);
  EXPECT_EQ(after.wrap, "square");
  EXPECT_EQ(after.wrap_side, "bothSides");
  EXPECT_EQ(after.h_relative, "column");
  EXPECT_EQ(after.h_align, std::optional<std::string>("center"));
  EXPECT_EQ(after.v_relative, "paragraph");
  EXPECT_EQ(after.v_offset, 0.0);
  EXPECT_EQ(after.v_align, std::nullopt);
  EXPECT_EQ(after.dist_left, 9.0);
  EXPECT_EQ(after.dist_right, 9.0);
  EXPECT_EQ(after.dist_top, 0.0);
  EXPECT_EQ(after.alt, "Logo & <marca>");
  EXPECT_EQ(after.doc_pr_id, 5u);
  EXPECT_EQ(after.z_order, 251658240);  // the part had no anchor before
  const std::string written = part(s.package, "word/document.xml");
  EXPECT_EQ(independent_parse_error(written), "");
  EXPECT_NE(written.find("<wp:anchor distT=\"0\" distB=\"0\" distL=\"85725\" distR=\"85725\" simplePos=\"0\" "
                         "relativeHeight=\"251658240\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
                         "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:align>center</wp:align>"
                         "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset>"
                         "</wp:positionV><wp:extent cx=\"1905000\" cy=\"952500\"/>"),
            std::string::npos)
      << written;
  s.package.undo();
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
}

TEST(ImageEdits, AnchoredPicturesMoveAndKeepTheirAnchorAttributes) {
  EditSession s(paragraph_with(picture_run(anchored_drawing(200, 100))) +
                paragraph_with(picture_run(anchored_drawing(100, 100))));
  ASSERT_TRUE(update(s, 0,
                     R"({"wrap":"tight","wrap_side":"largest","h_align":"right","h_relative":"margin",)"
                     R"("v_offset":20,"distance":10,"dist_top":2,"dist_left":600})")
                  .ok());
  ImageRef after = picture(s, 0);
  EXPECT_EQ(after.wrap, "tight");
  EXPECT_EQ(after.wrap_side, "largest");
  EXPECT_EQ(after.h_relative, "margin");
  EXPECT_EQ(after.h_align, std::optional<std::string>("right"));
  EXPECT_EQ(after.v_relative, "paragraph");
  EXPECT_NEAR(after.v_offset, 20.0, 1e-9);
  EXPECT_EQ(after.v_align, std::nullopt);
  EXPECT_EQ(after.dist_top, 2.0);
  EXPECT_EQ(after.dist_bottom, 10.0);
  EXPECT_EQ(after.dist_left, 500.0);
  EXPECT_EQ(after.dist_right, 10.0);
  EXPECT_EQ(after.z_order, 251659264);  // its own relativeHeight stays
  ASSERT_TRUE(after.wrap_polygon.has_value());
  EXPECT_EQ(after.wrap_polygon->size(), 5u);
  const std::string written = part(s.package, "word/document.xml");
  EXPECT_NE(written.find("locked=\"1\" layoutInCell=\"1\" allowOverlap=\"0\" wp14:anchorId=\"12AB\""), std::string::npos)
      << written;
  EXPECT_EQ(independent_parse_error(written), "");

  ASSERT_TRUE(update(s, 1, R"({"wrap":"behind","h_offset":-12.5})").ok());
  after = picture(s, 1);
  EXPECT_TRUE(after.behind_text);
  EXPECT_EQ(after.wrap, "behind");
  EXPECT_EQ(after.h_relative, "page");
  EXPECT_NEAR(after.h_offset, -12.5, 1e-3);  // whole EMU
  EXPECT_EQ(after.h_align, std::nullopt);
  EXPECT_EQ(after.v_align, std::optional<std::string>("top"));
}

TEST(ImageEdits, RefusalsLeaveTheDocumentAlone) {
  EditSession s(paragraph_with(picture_run(inline_drawing(200, 100))) + plain_paragraph("sin imagen"));
  struct Case {
    std::uint32_t paragraph, index;
    std::string json, message;
  };
  const std::vector<Case> cases = {
      {0, 0, R"({"h_offset":10})",
       "La imagen está en línea con el texto: cambia su ajuste (por ejemplo a \"square\") para moverla."},
      {0, 0, R"({"wrap":"inline","v_align":"top"})",
       "La imagen está en línea con el texto: cambia su ajuste (por ejemplo a \"square\") para moverla."},
      {0, 0, R"({"wrap":"float"})",
       "Ajuste de texto no válido: float (usa inline, square, tight, through, topAndBottom, behind, inFront)"},
      {0, 0, R"({"wrap":"square","wrap_side":"both"})", "Lado del ajuste no válido: both (usa bothSides, left, right, largest)"},
      {0, 0, R"({"v_relative":"column","h_relative":"x"})",
       "Referencia horizontal no válido: x (usa margin, page, column, character, leftMargin, rightMargin, insideMargin, "
       "outsideMargin)"},
      {0, 1, R"({})", "El párrafo 0 no tiene la imagen 1."},
      {1, 0, R"({})", "El párrafo 1 no tiene la imagen 0."},
      {9, 0, R"({})", "No existe el párrafo 9."},
      {HEADER_FOOTER_PARAGRAPH_BASE, 0, R"({})", "Esta operación no está disponible en encabezados y pies de página."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(update_image(s.package, s.models, c.paragraph, c.index, c.json, std::nullopt).message(), c.message);
  }
  for (const char* bad : {"[]", R"({"width":"ancho"})", R"({"keep_ratio":1})", "{"}) {
    auto refused = update_image(s.package, s.models, 0, 0, bad, std::nullopt);
    EXPECT_EQ(refused.message().rfind("JSON deserialization error: ", 0), 0u) << refused.message();
  }
  ImageUpdate infinite;
  infinite.dist_top = std::numeric_limits<double>::infinity();
  EXPECT_EQ(validate_image_update(infinite).message(), "Las medidas de la imagen deben ser números finitos.");
  EXPECT_EQ(delete_image(s.package, s.models, 1, 0, std::nullopt).message(), "El párrafo 1 no tiene la imagen 0.");
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
  EXPECT_FALSE(s.package.can_undo());
}

TEST(ImageEdits, PicturesAreCountedOncePerAlternateContentAndNotInsideTextBoxesOrRevisions) {
  const std::string alternate =
      "<w:r><mc:AlternateContent xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
      "<mc:Choice Requires=\"wps\" xmlns:extra=\"urn:extra\">" +
      inline_drawing(100, 50, "alterna") + "</mc:Choice><mc:Fallback><w:pict/>" + inline_drawing(10, 10) +
      "</mc:Fallback></mc:AlternateContent></w:r>";
  const std::string revised = "<w:r><w:rPr><w:rPrChange w:id=\"1\" w:author=\"a\"><w:rPr>" + inline_drawing(10, 10) +
                              "</w:rPr></w:rPrChange></w:rPr><w:t>x</w:t></w:r>";
  EditSession s(paragraph_with(revised + alternate + picture_run(inline_drawing(300, 30), "<w:rPr><w:b/></w:rPr>")));
  ASSERT_TRUE(update(s, 0, R"({"width":50})", 0).ok());
  std::string written = part(s.package, "word/document.xml");
  EXPECT_EQ(written.find("mc:AlternateContent"), std::string::npos) << written;
  EXPECT_NE(written.find("xmlns:extra=\"urn:extra\""), std::string::npos);  // declarations of the replaced wrapper
  EXPECT_EQ(independent_parse_error(written), "");
  EXPECT_NEAR(picture(s, 0).height, 25.0, 1e-9);

  // Picture 1 is the bold run's only content: the whole run goes.
  ASSERT_TRUE(delete_image(s.package, s.models, 0, 1, std::string("{}")).ok());
  written = part(s.package, "word/document.xml");
  EXPECT_EQ(written.find("<w:b/>"), std::string::npos) << written;
  ASSERT_TRUE(delete_image(s.package, s.models, 0, 0, std::nullopt).ok());
  written = part(s.package, "word/document.xml");
  EXPECT_EQ(written.find("alterna"), std::string::npos);
  EXPECT_NE(written.find("<w:t>x</w:t>"), std::string::npos);  // the revision's drawing was never a picture
  EXPECT_EQ(independent_parse_error(written), "");
  EXPECT_EQ(delete_image(s.package, s.models, 0, 0, std::nullopt).message(), "El párrafo 0 no tiene la imagen 0.");
  s.package.undo();
  s.package.undo();
  s.package.undo();
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
}

TEST(ImageEdits, DeletingKeepsARunThatHoldsText) {
  const std::string run = "<w:r><w:rPr><w:i/></w:rPr><w:t>antes</w:t>" + inline_drawing(20, 20) + "</w:r>";
  const std::string lone = "<w:r><w:rPr><w:i/></w:rPr>\n  " + inline_drawing(20, 20) + "<w:lastRenderedPageBreak/></w:r>";
  EditSession s(paragraph_with(run + lone));
  auto media = s.package.add_media_part({0x89, 'P', 'N', 'G'}, MediaKind::png);
  ASSERT_TRUE(media.ok());
  const std::string relationships = part(s.package, "word/_rels/document.xml.rels");
  ASSERT_TRUE(delete_image(s.package, s.models, 0, 1, std::nullopt).ok());
  ASSERT_TRUE(delete_image(s.package, s.models, 0, 0, std::nullopt).ok());
  const std::string written = part(s.package, "word/document.xml");
  EXPECT_NE(written.find("<w:p><w:r><w:rPr><w:i/></w:rPr><w:t>antes</w:t></w:r></w:p>"), std::string::npos) << written;
  // The picture's media part and relationship stay in the package.
  EXPECT_TRUE(s.package.has_part("word/media/image1.png"));
  EXPECT_EQ(part(s.package, "word/_rels/document.xml.rels"), relationships);
}

}  // namespace
}  // namespace docx::edit

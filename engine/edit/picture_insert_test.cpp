/*
 * Tests for reading picture data and for inserting pictures into a document. The PictureData tests
 * call the signature, base64 and size functions directly with tables of cases. The InsertImage
 * tests open an EditSession on a small body, call insert_image, and check both the model read back
 * and the raw parts of the package. Undo and refusals are checked against the session's original
 * document, so a change left behind in it is caught.
 */
#include "edit/picture_insert.h"

#include <gtest/gtest.h>

#include "edit/picture_data.h"
#include "edit/testing/edit_session.h"
#include "edit/testing/picture_bytes.h"
#include "model/model_types.h"

namespace docx::edit {
namespace {

using testing::EditSession;
using testing::independent_parse_error;
using testing::part;
using testing::plain_paragraph;

TEST(PictureData, KindAndSizeComeFromTheSignature) {
  // An empty width marks a case that must be refused; kind and height are then not looked at.
  struct Case {
    std::string name;
    Bytes bytes;
    std::optional<std::uint32_t> width, height;
    MediaKind kind = MediaKind::png;
  };
  Bytes truncated_png = testing::png_header(3, 4);
  // In a PNG the height ends at byte 24, so 23 bytes cut off its last byte and the size must not
  // be read.
  truncated_png.resize(23);
  // A JPEG gives its size in a frame header, and this one ends without one.
  Bytes no_frame = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0, 0, 0xFF, 0xD9};
  // A segment length counts its own two bytes, so 1 is impossible and must not be used to move on
  // through the data.
  Bytes short_length = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xC0};
  const std::vector<Case> cases = {
      {"png", testing::png_header(640, 480), 640, 480, MediaKind::png},
      {"gif", testing::gif_header(300, 2), 300, 2, MediaKind::gif},
      {"jpeg after fill bytes", testing::jpeg_header(1024, 768), 1024, 768, MediaKind::jpeg},
      {"png of zero width", testing::png_header(0, 4), std::nullopt, std::nullopt},
      {"png cut short", truncated_png, std::nullopt, std::nullopt},
      {"jpeg ending before a frame", no_frame, std::nullopt, std::nullopt},
      {"jpeg segment length below 2", short_length, std::nullopt, std::nullopt},
      {"jpeg running out of bytes", {0xFF, 0xD8, 0xFF}, std::nullopt, std::nullopt},
      {"text", {'h', 'o', 'l', 'a', 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = sniff_picture(c.bytes);
    // Comparing the two has_value() results covers both directions: a refused good picture and an
    // accepted bad one.
    ASSERT_EQ(info.has_value(), c.width.has_value());
    if (!info) continue;
    EXPECT_EQ(info->kind, c.kind);
    EXPECT_EQ(info->width, *c.width);
    EXPECT_EQ(info->height, *c.height);
  }
}

TEST(PictureData, DataUrlsAndBase64) {
  EXPECT_EQ(decode_picture_data("data:image/png;base64,aG9sYQ=="), (Bytes{'h', 'o', 'l', 'a'}));
  // Blanks around the text are trimmed and the missing padding is accepted.
  EXPECT_EQ(decode_picture_data("  aG9sYQ \n"), (Bytes{'h', 'o', 'l', 'a'}));
  EXPECT_EQ(decode_picture_data("aG9sYWE"), (Bytes{'h', 'o', 'l', 'a', 'a'}));
  // A blank inside the text is an error, unlike those around it.
  EXPECT_FALSE(decode_picture_data("aG9s YQ==").has_value());
  // One base64 character holds six bits, too few for a byte.
  EXPECT_FALSE(decode_picture_data("a").has_value());
  // Only more padding may follow the first "=".
  EXPECT_FALSE(decode_picture_data("aG9sYQ=-").has_value());
}

TEST(PictureData, SizesKeepTheAspectRatioWithinTheLimits) {
  // Twice as wide as high, so a side worked out from the other one shows in the expected numbers.
  const PictureInfo wide{MediaKind::png, 2000, 1000};
  struct Case {
    std::optional<double> width, height;
    double limit_width, limit_height;
    double expected_width, expected_height;
  };
  // With both sides given the ratio is the caller's: 600 × 600 within 300 × 200 shrinks by a third
  // to 200 × 200. Values of -5 and 0 count as not given, so the natural 2000 is limited to 500 and
  // the height follows as 250. A size of 0.2 is raised to 1.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, 144, 1e9, 144, 72},
      {300, std::nullopt, 1000, 1000, 300, 150},
      {std::nullopt, 100, 1000, 1000, 200, 100},
      {600, 600, 300, 200, 200, 200},
      {-5, 0.0, 500, 1000, 500, 250},
      {0.2, 0.2, 500, 500, 1, 1},
  };
  for (const Case& c : cases) {
    const PixelSize size = fit_picture(wide, c.width, c.height, c.limit_width, c.limit_height);
    EXPECT_EQ(size.width, c.expected_width);
    EXPECT_EQ(size.height, c.expected_height);
  }
}

// Depends on decode_picture_data, which the tests above cover; the result is dereferenced without
// a check.
Bytes one_pixel_png() { return *decode_picture_data(testing::kOnePixelPngBase64); }

TEST(InsertImage, InlinePictureTakesAParagraphOfItsOwn) {
  struct Case {
    std::string name;
    std::string body;
    std::uint32_t offset;
    std::string result;
    std::vector<std::string> texts;
  };
  // At the end and in an empty paragraph an extra empty paragraph appears for the caret. In the
  // middle and at the start, the text after the caret already provides one.
  const std::vector<Case> cases = {
      {"at the end", plain_paragraph("ab"), 2, R"({"caret":{"offset":0,"paragraph":2},"paragraph":1})",
       {"ab", "", ""}},
      {"in the middle", plain_paragraph("abcd"), 2, R"({"caret":{"offset":0,"paragraph":2},"paragraph":1})",
       {"ab", "", "cd"}},
      {"at the start", plain_paragraph("abc"), 0, R"({"caret":{"offset":0,"paragraph":1},"paragraph":0})",
       {"", "abc"}},
      {"in an empty paragraph", "<w:p/>", 0, R"({"caret":{"offset":0,"paragraph":1},"paragraph":0})", {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditSession s(c.body);
    // Only the width is given; the picture is square, so the height must come out as 40 too.
    auto result = insert_image(s.package, s.models, 0, c.offset, one_pixel_png(),
                               R"({"width":40,"align":"center","alt":"punto"})", std::string("{\"sel\":3}"));
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(*result, c.result);
    EXPECT_EQ(s.texts(), c.texts);
    auto model = s.models.read_document(s.package);
    ASSERT_TRUE(model.ok());
    // At offset 0 no text is left in front, so the picture's paragraph takes number 0; otherwise
    // the text before the caret keeps that number.
    const std::uint32_t holder = c.offset == 0 ? 0 : 1;
    const ParagraphInfo* paragraph = (*model)->paragraphs.at(holder);
    ASSERT_EQ(paragraph->images.size(), 1u);
    EXPECT_EQ(paragraph->images[0].width, 40.0);
    EXPECT_EQ(paragraph->images[0].height, 40.0);
    EXPECT_FALSE(paragraph->images[0].anchored);
    EXPECT_EQ(paragraph->images[0].alt, "punto");
    EXPECT_EQ(paragraph->align, "center");
    EXPECT_EQ(independent_parse_error(part(s.package, "word/document.xml")), "");
    // A single undo must take back the new paragraphs, the media part and the content type
    // together, and hand back the selection given to insert_image.
    const auto undone = s.package.undo();
    EXPECT_EQ(undone.result.selection, std::optional<std::string>("{\"sel\":3}"));
    EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
    EXPECT_FALSE(s.package.has_part("word/media/image1.png"));
    EXPECT_EQ(part(s.package, "[Content_Types].xml"), std::string(testing::kContentTypes));
  }
}

TEST(InsertImage, EachPictureAddsOnePartAndTheNextDrawingId) {
  // Page sizes are in twentieths of a point, 15 to a pixel at 96 pixels per inch: 3000 is 200
  // pixels and each margin of 750 is 50, which leaves 100.
  EditSession s(plain_paragraph("a") + "<w:sectPr><w:pgSz w:w=\"3000\" w:h=\"3000\"/>"
                "<w:pgMar w:top=\"750\" w:right=\"750\" w:bottom=\"750\" w:left=\"750\"/></w:sectPr>");
  // Inserting at the end of "a" puts the picture in paragraph 1 and an empty paragraph at 2, where
  // the second picture goes.
  ASSERT_TRUE(insert_image(s.package, s.models, 0, 1, one_pixel_png(), "{}", std::nullopt).ok());
  // Usable page: 100 × 100 pixels; the picture is scaled to fit.
  auto second = insert_image(s.package, s.models, 2, 0, testing::gif_header(400, 200), R"({"width":400})", std::nullopt);
  ASSERT_TRUE(second.ok()) << second.message();
  const std::string document = part(s.package, "word/document.xml");
  EXPECT_NE(document.find("<wp:docPr id=\"1\" name=\"Imagen 1\""), std::string::npos);
  EXPECT_NE(document.find("<wp:docPr id=\"2\" name=\"Imagen 2\""), std::string::npos);
  // 400 × 200 shrinks to 100 × 50 pixels, and at 9525 units a pixel that is 952500 by 476250.
  EXPECT_NE(document.find("<wp:extent cx=\"952500\" cy=\"476250\"/>"), std::string::npos);
  // The first and last places found are the same, so the second insertion did not declare the
  // prefix again.
  EXPECT_EQ(document.find("xmlns:wp="), document.rfind("xmlns:wp="));
  EXPECT_TRUE(s.package.has_part("word/media/image1.png"));
  EXPECT_TRUE(s.package.has_part("word/media/image1.gif"));
  const std::string types = part(s.package, "[Content_Types].xml");
  EXPECT_NE(types.find("Extension=\"png\""), std::string::npos);
  EXPECT_NE(types.find("Extension=\"gif\""), std::string::npos);
  const std::string rels = part(s.package, "word/_rels/document.xml.rels");
  // The relationship number goes on to 2 although both files are named image1, since their
  // extensions differ.
  EXPECT_NE(rels.find("Id=\"rIdImg2\""), std::string::npos);
  EXPECT_EQ(independent_parse_error(rels), "");
}

TEST(InsertImage, AnchoredPictureGoesToTheStartOfTheParagraph) {
  // The paragraph has properties, so the run has to be placed after them and not right after the
  // start tag.
  EditSession s(plain_paragraph("texto", "<w:pPr><w:jc w:val=\"center\"/></w:pPr>"));
  auto result = insert_image(s.package, s.models, 0, 3, one_pixel_png(), R"({"wrap":"square","width":20})",
                             std::nullopt);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, R"({"caret":{"offset":3,"paragraph":0},"paragraph":0})");
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"texto"}));
  auto model = s.models.read_document(s.package);
  ASSERT_TRUE(model.ok());
  const ParagraphInfo* paragraph = (*model)->paragraphs.at(0);
  ASSERT_EQ(paragraph->images.size(), 1u);
  EXPECT_TRUE(paragraph->images[0].anchored);
  EXPECT_EQ(paragraph->images[0].wrap, "square");
  EXPECT_EQ(paragraph->images[0].width, 20.0);
  const std::string document = part(s.package, "word/document.xml");
  EXPECT_EQ(independent_parse_error(document), "");
  // The picture comes before the text even though the caret was at offset 3.
  EXPECT_LT(document.find("<w:drawing>"), document.find("texto"));
}

TEST(InsertImage, RefusalsChangeNothing) {
  const Bytes png = one_pixel_png();
  struct FailCase {
    std::uint32_t paragraph;
    Bytes picture;
    std::string options;
    std::string message;
  };
  // Each case is meant to fail at one check. The oversized picture is all zeros and has no valid
  // signature either, so its message also shows that the size is tested first. "inline" with a
  // distance is refused because the wrap is dropped while the distance still asks for a position.
  // Column 16 is the closing quote of "ancho".
  const std::vector<FailCase> cases = {
      {0, Bytes(kMaxPictureBytes + 1, 0), "{}", "La imagen supera el máximo de 15 MB."},
      {0, {'h', 'o', 'l', 'a'}, "{}", "Formato de imagen no soportado: usa PNG, JPEG o GIF."},
      {HEADER_FOOTER_PARAGRAPH_BASE, png, "{}", "No se pueden insertar imágenes en encabezados ni pies de página."},
      {TEXT_BOX_PARAGRAPH_BASE, png, R"({"wrap":"square"})",
       "Dentro de un cuadro de texto solo se pueden insertar imágenes en línea con el texto."},
      {0, png, R"({"h_offset":10})",
       "Para posicionar la imagen indica también su ajuste (wrap), por ejemplo \"square\"."},
      {0, png, R"({"wrap":"inline","distance":4})",
       "Para posicionar la imagen indica también su ajuste (wrap), por ejemplo \"square\"."},
      {0, png, R"({"align":"justify"})", "Alineación no válida: justify"},
      {5, png, "{}", "No existe el párrafo 5."},
      {0, png, R"({"width":"ancho"})",
       "JSON deserialization error: invalid type: string \"ancho\", expected f64 at line 1 column 16"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.message);
    // A new session for each case, so that one refusal cannot hide what another left behind.
    EditSession s(plain_paragraph("a"));
    auto result = insert_image(s.package, s.models, c.paragraph, 0, c.picture, c.options, std::nullopt);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), c.message);
    EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
    EXPECT_FALSE(s.package.has_part("word/media/image1.png"));
    // A refused call must not leave an empty step in the undo history.
    EXPECT_FALSE(s.package.can_undo());
  }
}

TEST(InsertImage, InlineWrapAloneIsAnInlinePicture) {
  EditSession s(plain_paragraph("a"));
  // The counterpart of the refused "inline" with a distance: with no other placement value, the
  // picture takes the ordinary inline path.
  auto result = insert_image(s.package, s.models, 0, 1, one_pixel_png(), R"({"wrap":"inline"})", std::nullopt);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_NE(part(s.package, "word/document.xml").find("<wp:inline "), std::string::npos);
}

}  // namespace
}  // namespace docx::edit

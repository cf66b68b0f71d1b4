/*
 * Checks the two background setters by reading back both the stored parts and the values the
 * package object reports. Each test makes its calls in sequence on one package, and two of them
 * then undo step by step to confirm that parts and reported values return together.
 */
#include "edit/page_background.h"

#include <gtest/gtest.h>

#include "edit/testing/edit_session.h"

namespace docx::edit {
namespace {

using testing::EditSession;
using testing::independent_parse_error;
using testing::part;
using testing::plain_paragraph;

TEST(PageBackground, ColourIsNormalisedAndWrittenIntoTheDocumentPart) {
  EditSession s(plain_paragraph("texto"));
  ASSERT_TRUE(set_background_color(s.package, "#1f3864").ok());
  EXPECT_EQ(s.package.background_color(), "1F3864");
  std::string written = part(s.package, "word/document.xml");
  // The search text spans the end of the root's start tag and the start of the body, so it pins
  // the element to the place between them.
  EXPECT_NE(written.find("\"><w:background w:color=\"1F3864\"/><w:body>"), std::string::npos) << written;
  ASSERT_TRUE(set_background_color(s.package, "##abc").ok());
  written = part(s.package, "word/document.xml");
  EXPECT_NE(written.find("<w:background w:color=\"ABC\"/>"), std::string::npos) << written;
  EXPECT_EQ(independent_parse_error(written), "");
  // A lone "#" leaves nothing after trimming and is refused. The colour stays, and since two undos
  // below reach the original document, the refusal cannot have added a step.
  EXPECT_EQ(set_background_color(s.package, "#").message(), "El color de fondo no puede estar vacío.");
  EXPECT_EQ(s.package.background_color(), "ABC");
  s.package.undo();
  EXPECT_EQ(s.package.background_color(), "1F3864");
  s.package.undo();
  // FFFFFF is what the package reports when the document sets no background colour.
  EXPECT_EQ(s.package.background_color(), "FFFFFF");
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
}

// Only the colour value may change. The theme attribute after it and the child element must still
// be there, in the same order, with the body right behind.
TEST(PageBackground, AnExistingBackgroundKeepsItsOtherAttributesAndChildren) {
  Package package = testing::make_package(
      {{"word/document.xml",
        "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:background w:color=\"FFFFFF\" w:themeColor=\"accent1\"><w:extra/></w:background><w:body/></w:document>"}});
  ASSERT_TRUE(set_background_color(package, "00ff00").ok());
  EXPECT_NE(part(package, "word/document.xml")
                .find("<w:background w:color=\"00FF00\" w:themeColor=\"accent1\"><w:extra/></w:background><w:body/>"),
            std::string::npos);
}

TEST(PageBackground, PictureBecomesAMediaPartWithItsTypeAndRelationship) {
  EditSession s(plain_paragraph("texto"));
  const std::string types_before = part(s.package, "[Content_Types].xml");
  // The picture is never decoded, so a few bytes are enough; what counts is that they come back
  // unchanged.
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
  // The upper-case type checks that letter case is ignored and that "jpg" is stored under the
  // extension "jpeg".
  ASSERT_TRUE(set_background_image(s.package, jpeg, "image/JPG").ok());
  EXPECT_EQ(s.package.background_picture().extension, "jpeg");
  ASSERT_NE(s.package.background_picture().bytes, nullptr);
  EXPECT_EQ(*s.package.background_picture().bytes, jpeg);
  const std::string types = part(s.package, "[Content_Types].xml");
  // Including the closing tag in the search shows that the entry was added as the last child.
  EXPECT_NE(types.find("<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/></Types>"), std::string::npos) << types;
  const std::string rels = part(s.package, "word/_rels/document.xml.rels");
  EXPECT_NE(rels.find("<Relationship Id=\"rIdBgImage\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                      "Target=\"media/background.jpeg\"/></Relationships>"),
            std::string::npos)
      << rels;
  EXPECT_EQ(independent_parse_error(rels), "");

  // A second picture of the same type adds no second type or relationship.
  ASSERT_TRUE(set_background_image(s.package, jpeg, "jpeg").ok());
  EXPECT_EQ(part(s.package, "[Content_Types].xml"), types);
  EXPECT_EQ(part(s.package, "word/_rels/document.xml.rels"), rels);

  auto exported = s.package.export_bytes();
  ASSERT_TRUE(exported.ok());
  // Goes through the exported bytes to show that the picture reaches the file itself and not just
  // the open package.
  auto reopened = Package::open(*exported, PackageLimits{});
  ASSERT_TRUE(reopened.ok());
  EXPECT_TRUE(reopened->has_part("word/media/background.jpeg"));

  // One undo for each picture call. The relationships part did not exist before the first call, so
  // it has to disappear again, not merely lose its entry.
  s.package.undo();
  s.package.undo();
  EXPECT_FALSE(s.package.has_part("word/media/background.jpeg"));
  EXPECT_FALSE(s.package.has_part("word/_rels/document.xml.rels"));
  EXPECT_EQ(s.package.background_picture().bytes, nullptr);
  EXPECT_EQ(part(s.package, "[Content_Types].xml"), types_before);
}

}  // namespace
}  // namespace docx::edit

/*
 * Checks the path functions and the relationship lookup on literal strings, with no archive
 * involved. Targets are resolved from a table of cases, and the relative form is tested both by
 * its exact spelling and by resolving it back to the part it came from.
 */
#include "package/part_names.h"

#include <gtest/gtest.h>

namespace docx {
namespace {

TEST(PartNames, ResolvesTargetsAgainstTheirSourcePart) {
  struct Case {
    std::string_view source, target, part;
  };
  const Case cases[] = {
      {"word/document.xml", "media/a.png", "word/media/a.png"},
      {"word/document.xml", "./styles.xml", "word/styles.xml"},
      {"word/document.xml", "../customXml/item1.xml", "customXml/item1.xml"},
      {"word/document.xml", "/word/document2.xml", "word/document2.xml"},
      {"word/document.xml", "../../../../x.xml", "x.xml"},  // never above the root
      {"", "word/document2.xml", "word/document2.xml"},        // the package's own relationships
      {"", "/word//document.xml", "word/document.xml"},
      {"word/glossary/document.xml", "../media/b.png", "word/media/b.png"},
  };
  // One assertion serves the whole table, so the message prints both inputs to show which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(resolve_target(c.source, c.target), c.part) << c.source << " + " << c.target;
}

TEST(PartNames, RelationshipsPartsAndRelativeTargets) {
  EXPECT_EQ(relationships_part_for("word/document2.xml"), "word/_rels/document2.xml.rels");
  EXPECT_EQ(relationships_part_for(""), "_rels/.rels");
  EXPECT_EQ(relative_target("word/document.xml", "word/media/image1.png"), "media/image1.png");
  EXPECT_EQ(relative_target("main.xml", "word/media/image1.png"), "word/media/image1.png");
  EXPECT_EQ(relative_target("a/b/main.xml", "word/media/image1.png"), "../../word/media/image1.png");
  // Round trip from a source in a sibling folder, at the root and two folders deep: whatever
  // spelling relative_target picks, resolve_target has to return the same part.
  for (std::string_view source : {"word/document.xml", "main.xml", "a/b/main.xml"}) {
    EXPECT_EQ(resolve_target(source, relative_target(source, "word/media/x.png")), "word/media/x.png");
  }
}

TEST(PartNames, FindsARelationshipByItsKind) {
  // The first entry has another kind and the second has the right kind but is External, so only
  // the third may match. Its Type uses a different namespace from the second, which shows that the
  // ending alone decides.
  const std::string_view rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
      "metadata/core-properties\" Target=\"docProps/core.xml\"/>"
      "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"http://example.invalid/x.xml\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  EXPECT_EQ(relationship_target_of_kind(rels, "officeDocument"), "word/document.xml");
  EXPECT_EQ(relationship_target_of_kind(rels, "styles"), std::nullopt);
  // The cut-off tag makes the scan fail, and that has to read as no target.
  EXPECT_EQ(relationship_target_of_kind("<Relationships><Relationship", "officeDocument"), std::nullopt);
}

}  // namespace
}  // namespace docx

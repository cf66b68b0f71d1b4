/*
 * Turns short WordprocessingML snippets into complete parts, packages and parsed body elements for
 * tests. The innermost helpers build runs and paragraphs, whose strings are passed as the body to
 * read_body or open_document. read_body parses the document text directly with a style sheet,
 * whereas open_document builds a zip and goes through the package layer. Text is inserted without
 * escaping, so callers must pass valid XML.
 */
#pragma once
// Small documents for model tests: parts written as XML snippets, zipped and opened.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/document_reader.h"
#include "model/style_sheet.h"
#include "package/package.h"
#include "package/testing/zip_fixture.h"

namespace docx::testing {

// Declared on the root of each WordprocessingML part built here, so snippets can use these
// prefixes without declaring them.
inline constexpr std::string_view kWordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"";

inline std::string document_xml(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + std::string(kWordNamespaces) + "><w:body>" +
         std::string(body) + "</w:body></w:document>";
}
inline std::string styles_xml(std::string_view inner) {
  return "<w:styles " + std::string(kWordNamespaces) + ">" + std::string(inner) + "</w:styles>";
}
inline std::string numbering_xml(std::string_view inner) {
  return "<w:numbering " + std::string(kWordNamespaces) + ">" + std::string(inner) + "</w:numbering>";
}
// Pass "ftr" as the root to get a footer part instead of a header.
inline std::string header_xml(std::string_view inner, std::string_view root = "hdr") {
  return "<w:" + std::string(root) + " " + std::string(kWordNamespaces) + ">" + std::string(inner) + "</w:" +
         std::string(root) + ">";
}
inline std::string relationships_xml(const std::vector<std::pair<std::string, std::string>>& id_targets) {
  std::string out = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, target] : id_targets) {
    // Each relationship gets the same Type, so these parts suit only tests that look up targets by
    // id.
    out += "<Relationship Id=\"" + id + "\" Type=\"t\" Target=\"" + target + "\"/>";
  }
  return out + "</Relationships>";
}

// A package with the document body and any further parts (name, text).
inline Package open_document(std::string_view body, const std::vector<std::pair<std::string, std::string>>& parts = {}) {
  ZipFixture zip;
  zip.add("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
  zip.add("word/document.xml", document_xml(body));
  // Names are full paths inside the zip, such as "word/styles.xml".
  for (const auto& [name, text] : parts) zip.add(name, text);
  auto package = Package::open(zip.build(), PackageLimits{});
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(package) << (package ? "" : package.message());
  return std::move(package).value();
}

// The body's elements read with a style sheet from the given styles and numbering.
inline std::vector<BodyElement> read_body(std::string_view body, std::string_view styles = "",
                                          std::string_view numbering = "") {
  const std::string styles_text = styles_xml(styles), numbering_text = numbering_xml(numbering);
  const StyleSheet sheet = build_style_sheet(styles_text, std::nullopt, numbering_text);
  auto story = read_story(document_xml(body), sheet);
  EXPECT_TRUE(story) << (story ? "" : story.message());
  // A failed read is reported above and then gives an empty list, so the calling test goes on
  // running.
  return story ? std::move(story->elements) : std::vector<BodyElement>{};
}

// Throws if the index is out of range or the element is not a paragraph. The reference points into
// the vector, so keep the result of read_body in a variable and do not pass it as a temporary.
inline const ParagraphInfo& paragraph_at(const std::vector<BodyElement>& elements, std::size_t i) {
  return std::get<ParagraphInfo>(elements.at(i));
}

// The preserve attribute marks leading and trailing spaces of the text as significant. Properties
// are written before the text, and left out entirely when rpr is empty.
inline std::string run(std::string_view text, std::string_view rpr = "") {
  return "<w:r>" + (rpr.empty() ? std::string() : "<w:rPr>" + std::string(rpr) + "</w:rPr>") + "<w:t xml:space=\"preserve\">" +
         std::string(text) + "</w:t></w:r>";
}
inline std::string paragraph(std::string_view content, std::string_view ppr = "") {
  return "<w:p>" + (ppr.empty() ? std::string() : "<w:pPr>" + std::string(ppr) + "</w:pPr>") + std::string(content) +
         "</w:p>";
}

}  // namespace docx::testing

#pragma once
// A paragraph element of a small document together with the model's reading of it, for
// tests of the paragraph rewrite.
#include <optional>
#include <string>
#include <variant>

#include "edit/testing/docx_fixture.h"
#include "model/document_reader.h"
#include "model/style_sheet.h"

namespace docx::testing {

inline constexpr std::string_view kTestStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:rPr><w:b/></w:rPr></w:style>"
    "</w:styles>";

struct ModelParagraph {
  StyleSheet sheet;
  std::string element;
  ParagraphInfo info;
};

inline const ParagraphInfo* first_paragraph(const std::vector<BodyElement>& elements) {
  for (const BodyElement& element : elements) {
    if (const auto* paragraph = std::get_if<ParagraphInfo>(&element)) return paragraph;
  }
  return nullptr;
}

// The first body paragraph of a document whose body is `body`.
inline ModelParagraph model_paragraph(std::string_view body) {
  ModelParagraph out;
  out.sheet = build_style_sheet(kTestStyles, std::nullopt, std::nullopt);
  const std::string xml = document_xml(body);
  auto story = read_story(xml, out.sheet);
  if (!story || story->locations.empty()) std::abort();
  const ParagraphInfo* info = first_paragraph(story->elements);
  if (info == nullptr) std::abort();
  out.info = *info;
  const ByteRange range = story->locations.front().range;
  out.element = xml.substr(range.begin, range.end - range.begin);
  return out;
}

}  // namespace docx::testing

#pragma once
// Plain-text searches of the document part for section properties, as the header and
// footer selection and the information fingerprint need them.
#include <cstddef>
#include <string_view>
#include <vector>

namespace docx {

struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Every <w:sectPr …> element span of the text that does not lie inside a sectPrChange,
// in order. Names that only start with "sectPr" never match.
std::vector<TextSpan> section_property_spans(std::string_view text);
// Every span of an element written exactly as <w:NAME …> (self-closing or up to its close).
std::vector<TextSpan> element_spans(std::string_view text, std::string_view qualified_name);

}  // namespace docx

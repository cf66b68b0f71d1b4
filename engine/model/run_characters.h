#pragma once
// The characters that run elements other than t stand for in a paragraph's text, shared by
// the model reader and the editor's paragraph parser so both count the same offsets.
#include <optional>
#include <string_view>

#include "package/xml_reader.h"

namespace docx {

// Positional tabs, soft hyphens and no-break hyphens as they appear in the text.
inline constexpr char32_t kSoftHyphen = 0x00AD;

// tab, ptab, br, cr, sym, noBreakHyphen and softHyphen; nothing for any other element.
std::optional<char32_t> run_element_char(const XmlToken& element);

// A w:sym character: symbol fonts (Wingdings, Wingdings 2, Symbol) mapped to the Unicode
// character they draw, so pages and exports in other fonts show the same sign.
char32_t symbol_char(std::string_view font, char32_t code);

}  // namespace docx

#pragma once
// Code-point views of UTF-8 texts for the editing operations, whose offsets count code
// points, and the one cleaner for text written into XML.
#include <cstddef>
#include <string>
#include <string_view>

namespace docx::edit {

// Malformed bytes read as U+FFFD, one byte each.
std::u32string decode_utf8_text(std::string_view text);
std::string encode_utf8(std::u32string_view text);
std::size_t code_point_length(std::string_view text);

// White_Space of the Unicode character database.
bool is_unicode_white_space(char32_t c);
std::u32string_view trim_white_space(std::u32string_view text);
std::string trim_white_space(std::string_view text);

// CR LF and a lone CR become LF, so every line end splits the same way.
std::u32string normalize_line_ends(std::u32string_view text);

bool is_xml_char(char32_t c);
// The one escaper for text the editor writes into a part: characters XML 1.0 forbids
// (controls, surrogates, U+FFFE, U+FFFF) are dropped, line ends become LF, markup
// characters are escaped.
std::string xml_character_data(std::u32string_view text);
std::string xml_character_data(std::string_view utf8);
// The same for an attribute value (quotes and white space escaped as well).
std::string xml_attribute_data(std::string_view utf8);

}  // namespace docx::edit

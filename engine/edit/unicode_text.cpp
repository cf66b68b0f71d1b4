#include "edit/unicode_text.h"

#include "model/utf8.h"
#include "package/xml.h"

namespace docx::edit {

std::u32string decode_utf8_text(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || pos + length > text.size()) {
      out.push_back(lead < 0x80 ? lead : 0xFFFD);
      ++pos;
      continue;
    }
    char32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    bool valid = true;
    for (std::size_t i = 1; i < length && valid; ++i) {
      const auto byte = static_cast<unsigned char>(text[pos + i]);
      valid = (byte & 0xC0) == 0x80;
      cp = (cp << 6) | (byte & 0x3Fu);
    }
    if (!valid) {
      out.push_back(0xFFFD);
      ++pos;
      continue;
    }
    out.push_back(cp);
    pos += length;
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

std::size_t code_point_length(std::string_view text) { return decode_utf8_text(text).size(); }

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string_view trim_white_space(std::u32string_view text) {
  while (!text.empty() && is_unicode_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_unicode_white_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string trim_white_space(std::string_view text) {
  const std::u32string points = decode_utf8_text(text);
  return encode_utf8(trim_white_space(std::u32string_view(points)));
}

std::u32string normalize_line_ends(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r') {
      out.push_back(U'\n');
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool is_xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

std::string xml_character_data(std::u32string_view text) {
  std::u32string kept;
  kept.reserve(text.size());
  for (char32_t c : normalize_line_ends(text)) {
    if (is_xml_char(c)) kept.push_back(c);
  }
  return xml_escape_text(encode_utf8(kept));
}

std::string xml_character_data(std::string_view utf8) { return xml_character_data(decode_utf8_text(utf8)); }

std::string xml_attribute_data(std::string_view utf8) {
  std::u32string kept = decode_utf8_text(utf8);
  std::erase_if(kept, [](char32_t c) { return !is_xml_char(c); });
  return xml_escape_attribute(encode_utf8(kept));
}

}  // namespace docx::edit

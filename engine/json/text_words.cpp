/*
 * Walks UTF-8 text one code point at a time to count words and find trim limits. Both loops depend
 * on `decode_at` to report a length, which moves them forward; counting code points needs no
 * decoding and looks at single bytes.
 */
#include "json/text_words.h"

namespace docx::json {
namespace {

// No-break spaces count as well, so two names joined by U+00A0 are two words.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point starting at `pos` (texts are already valid UTF-8) and its length.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // Keeps a sequence cut off at the end of the text from being read past it.
  if (pos + length > text.size()) length = text.size() - pos;
  char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  // Each following byte adds six bits: C3 B1 gives 3 * 64 + 49 = 241, which is ñ.
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return c;
}

}  // namespace

std::uint64_t count_code_points(std::string_view text) {
  std::uint64_t n = 0;
  // Bytes of the form 10xxxxxx continue a character, so the others mark one each.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

std::uint64_t count_words(std::string_view text) {
  std::uint64_t words = 0;
  bool in_word = false;
  for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
    const bool space = is_white_space(decode_at(text, pos, length));
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

std::string_view trim_spaces(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last non-space code point
  bool seen = false;
  for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
    if (is_white_space(decode_at(text, pos, length))) continue;
    if (!seen) begin = pos;
    seen = true;
    end = pos + length;
  }
  // The result is a view into the caller's text and lives no longer than it.
  return seen ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace docx::json

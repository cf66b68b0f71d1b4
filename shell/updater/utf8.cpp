/*
 * Validates and trims UTF-8 text one code point at a time. decode_front does the checking and the
 * rest builds on it, with decode_back first stepping back to a possible start byte. A length of 0
 * means empty or malformed input and ends the loops.
 */
#include "utf8.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace shell::updater {
namespace {

// Decodes one UTF-8 code point at the front (or back) of `s`; 0 bytes when malformed.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

CodePoint decode_front(std::string_view s) {
  if (s.empty()) return {};
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || s.size() < length) return {};
  // The mask strips the length marker: for 0xC3 0xB1 the length is 2, 0xC3 & 0x1F gives 3, and the
  // loop makes 3 << 6 | 0x31 = 0xF1.
  char32_t value = length == 1 ? b0 : b0 & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {};
    value = (value << 6) | (b & 0x3F);
  }
  // Indexed by length, the smallest value that needs so many bytes; it refuses overlong forms such
  // as 0xC0 0x80, which would decode to 0.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length};
}

CodePoint decode_back(std::string_view s) {
  std::size_t start = s.size();
  while (start > 0 && s.size() - start < 4) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
  }
  const CodePoint cp = decode_front(s.substr(start));
  // The code point must end exactly at the end of the text: an "a" followed by a stray 0x80
  // decodes to length 1 of 2 and is refused.
  return cp.length == s.size() - start ? cp : CodePoint{};
}

bool is_unicode_space(char32_t c) {
  constexpr std::array<char32_t, 8> others{0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || (c >= 0x2000 && c <= 0x200A)) return true;
  return std::find(others.begin(), others.end(), c) != others.end();
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
  for (CodePoint cp = decode_front(s); cp.length && is_unicode_space(cp.value); cp = decode_front(s)) {
    s.remove_prefix(cp.length);
  }
  for (CodePoint cp = decode_back(s); cp.length && is_unicode_space(cp.value); cp = decode_back(s)) {
    s.remove_suffix(cp.length);
  }
  return s;
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const CodePoint cp = decode_front(text);
    if (cp.length == 0) return false;
    text.remove_prefix(cp.length);
  }
  return true;
}

}  // namespace shell::updater

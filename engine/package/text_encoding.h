#pragma once
// Byte-to-text checks for part contents and zip entry names.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace docx {

// Nothing when the bytes are strict UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF); otherwise a description of the first bad sequence.
std::optional<std::string> utf8_error(std::span<const std::uint8_t> bytes);
inline std::optional<std::string> utf8_error(std::string_view text) {
  return utf8_error(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// Code page 437, the zip format's name encoding before the UTF-8 flag existed.
std::string cp437_to_utf8(std::span<const std::uint8_t> bytes);

// A zip entry name: the raw bytes when they are UTF-8, otherwise read as code page 437.
std::string decode_entry_name(std::span<const std::uint8_t> raw);

}  // namespace docx

#pragma once
// Compact JSON text written value by value. Keys come out in the order they are written,
// which is how the model records fix their key order; commas are placed automatically.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace docx::json {

class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& null();
  JsonWriter& boolean(bool value);
  JsonWriter& integer(std::int64_t value);
  JsonWriter& unsigned_integer(std::uint64_t value);
  // Always with a fraction or an exponent; a NaN or an infinity is written as null.
  JsonWriter& number(double value);
  JsonWriter& string(std::string_view value);
  // An already complete JSON text, copied as it is.
  JsonWriter& raw(std::string_view json);

  JsonWriter& optional_number(const std::optional<double>& value);
  JsonWriter& optional_string(const std::optional<std::string>& value);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  std::string out_;
  // One entry per open container: whether it still has no member.
  std::vector<bool> empty_;
  bool after_key_ = false;
};

// The JSON string literal of a text (quotes added, escapes as JSON requires).
std::string quote(std::string_view text);
// The same literal appended to out, without a string of its own.
void append_quoted(std::string& out, std::string_view text);

// The length of the UTF-8 sequence at text[at] when it is well formed and encodes a
// character above U+00FF (its code point in `code`), else 0.
inline std::size_t wide_character(std::string_view text, std::size_t at, std::uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead >= 0xC4 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  const bool shortest = length == 2 || (length == 3 && code >= 0x800) || (length == 4 && code >= 0x10000);
  if (!shortest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The pieces of that literal, in order, each handed to emit(const char*, std::size_t): the
// runs that need no escape in one piece each. Characters above U+00FF are written as \u
// escapes (surrogate pairs beyond U+FFFF): a text of Latin-1 characters is held by the page
// at one byte per character, while a single wider one doubles the whole text.
template <typename Emit>
void quoted_pieces(std::string_view text, Emit&& emit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto unit = [&emit](std::uint32_t value) {
    const char escape[6] = {'\\', 'u', kHex[(value >> 12) & 0xF], kHex[(value >> 8) & 0xF], kHex[(value >> 4) & 0xF],
                            kHex[value & 0xF]};
    emit(escape, 6);
  };
  emit("\"", 1);
  std::size_t clean = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x20 && u < 0xC4 && u != '"' && u != '\\') continue;
    if (u >= 0xC4) {
      std::uint32_t code = 0;
      const std::size_t length = wide_character(text, i, code);
      if (length == 0) continue;  // not well formed: passed on as it is
      emit(text.data() + clean, i - clean);
      if (code >= 0x10000) {
        unit(0xD800 + ((code - 0x10000) >> 10));
        unit(0xDC00 + ((code - 0x10000) & 0x3FF));
      } else {
        unit(code);
      }
      i += length - 1;
      clean = i + 1;
      continue;
    }
    emit(text.data() + clean, i - clean);
    clean = i + 1;
    switch (u) {
      case '"': emit("\\\"", 2); break;
      case '\\': emit("\\\\", 2); break;
      case '\n': emit("\\n", 2); break;
      case '\r': emit("\\r", 2); break;
      case '\t': emit("\\t", 2); break;
      case '\b': emit("\\b", 2); break;
      case '\f': emit("\\f", 2); break;
      default: unit(u);
    }
  }
  emit(text.data() + clean, text.size() - clean);
  emit("\"", 1);
}

}  // namespace docx::json

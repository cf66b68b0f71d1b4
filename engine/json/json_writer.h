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

// The pieces of that literal, in order, each handed to emit(const char*, std::size_t): the
// runs that need no escape in one piece each.
template <typename Emit>
void quoted_pieces(std::string_view text, Emit&& emit) {
  static constexpr char kHex[] = "0123456789abcdef";
  emit("\"", 1);
  std::size_t clean = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x20 && u != '"' && u != '\\') continue;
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
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 0xF]};
        emit(escape, 6);
      }
    }
  }
  emit(text.data() + clean, text.size() - clean);
  emit("\"", 1);
}

}  // namespace docx::json

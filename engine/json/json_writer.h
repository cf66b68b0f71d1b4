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

}  // namespace docx::json

#pragma once
// A generic JSON value. Objects keep their keys sorted by byte order, which is the key
// order of the records the engine builds as generic objects. Values read by the JSON
// reader remember where they ended, for the reader's error messages.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json_writer.h"

namespace docx::json {

struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 0;
};

class JsonValue {
 public:
  using Array = std::vector<JsonValue>;
  using Object = std::map<std::string, JsonValue, std::less<>>;
  enum class Kind { null, boolean, integer, floating, string, array, object };

  JsonValue() = default;
  static JsonValue of_bool(bool value);
  static JsonValue of_int(std::int64_t value);
  static JsonValue of_uint(std::uint64_t value);
  // Written with a fraction (12.0); a NaN or infinity becomes null.
  static JsonValue of_float(double value);
  static JsonValue of_string(std::string value);
  static JsonValue of_raw(std::string json);  // an already written JSON text
  static JsonValue array();
  static JsonValue object();

  Kind kind() const;
  bool is_null() const { return kind() == Kind::null; }

  // Objects: sets a member (replacing one with the same key). Arrays: appends.
  JsonValue& set(std::string key, JsonValue value);
  JsonValue& push(JsonValue value);
  // Objects: removes the member, when there is one.
  void erase(std::string_view key);

  bool as_bool() const { return std::get<bool>(data_); }
  double as_double() const;
  // Integers: whether the value is negative and its magnitude.
  bool is_negative_integer() const { return std::holds_alternative<std::int64_t>(data_); }
  std::int64_t as_int64() const;
  std::uint64_t as_uint64() const { return std::get<std::uint64_t>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  const JsonValue* find(std::string_view key) const;

  TextPosition end_position() const { return end_; }
  void set_end_position(TextPosition at) { end_ = at; }

  void write(JsonWriter& out) const;
  std::string dump() const;

 private:
  struct Raw {
    std::string json;
  };
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object, Raw>
      data_;
  TextPosition end_;
};

}  // namespace docx::json

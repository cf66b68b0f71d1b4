/*
 * Builds, edits, inspects and writes the variant behind a JSON value. The factories fill one
 * alternative, set and push grow an object or an array, and write walks the tree recursively into
 * a JsonWriter. Integers live in two alternatives, and the factories, the accessors and the writer
 * all depend on that split.
 */
#include "json/json_value.h"

namespace docx::json {

JsonValue JsonValue::of_bool(bool value) {
  JsonValue v;
  v.data_ = value;
  return v;
}

JsonValue JsonValue::of_int(std::int64_t value) {
  // Non-negative values go to the unsigned alternative, so a held int64 is a negative number,
  // which is all is_negative_integer tests. of_int(5) is held as unsigned 5, of_int(-1) as signed
  // -1.
  if (value >= 0) return of_uint(static_cast<std::uint64_t>(value));
  JsonValue v;
  v.data_ = value;
  return v;
}

JsonValue JsonValue::of_uint(std::uint64_t value) {
  JsonValue v;
  v.data_ = value;
  return v;
}

JsonValue JsonValue::of_float(double value) {
  JsonValue v;
  v.data_ = value;
  return v;
}

JsonValue JsonValue::of_string(std::string value) {
  JsonValue v;
  v.data_ = std::move(value);
  return v;
}

JsonValue JsonValue::of_raw(std::string json) {
  JsonValue v;
  v.data_ = Raw{std::move(json)};
  return v;
}

JsonValue JsonValue::array() {
  JsonValue v;
  v.data_ = Array{};
  return v;
}

JsonValue JsonValue::object() {
  JsonValue v;
  v.data_ = Object{};
  return v;
}

JsonValue::Kind JsonValue::kind() const {
  // The numbers follow the order of the alternatives in the variant's declaration, so the two must
  // change together. Both integer alternatives, 2 and 3, count as one kind.
  switch (data_.index()) {
    case 0: return Kind::null;
    case 1: return Kind::boolean;
    case 2:
    case 3: return Kind::integer;
    case 4: return Kind::floating;
    case 5: return Kind::string;
    case 6: return Kind::array;
    case 7: return Kind::object;
    default: return Kind::null;  // raw text is only written, never inspected
  }
}

JsonValue& JsonValue::set(std::string key, JsonValue value) {
  // The value must already be an object, as made by object(); std::get throws
  // std::bad_variant_access for a null or any other kind.
  std::get<Object>(data_).insert_or_assign(std::move(key), std::move(value));
  return *this;
}

JsonValue& JsonValue::push(JsonValue value) {
  std::get<Array>(data_).push_back(std::move(value));
  return *this;
}

void JsonValue::erase(std::string_view key) {
  auto& object = std::get<Object>(data_);
  const auto it = object.find(key);
  if (it != object.end()) object.erase(it);
}

double JsonValue::as_double() const {
  // Accepts the three number alternatives and throws for the rest. An integer beyond 2^53 may be
  // rounded.
  if (const auto* d = std::get_if<double>(&data_)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*i);
  return static_cast<double>(std::get<std::uint64_t>(data_));
}

std::int64_t JsonValue::as_int64() const {
  if (const auto* i = std::get_if<std::int64_t>(&data_)) return *i;
  // Keeps the number only up to INT64_MAX.
  return static_cast<std::int64_t>(std::get<std::uint64_t>(data_));
}

const JsonValue* JsonValue::find(std::string_view key) const {
  const auto* object = std::get_if<Object>(&data_);
  // A value that is not an object gives the same null as a missing key. The pointer refers into
  // the map, so it ends with that member.
  if (object == nullptr) return nullptr;
  const auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

void JsonValue::write(JsonWriter& out) const {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out.null();
        } else if constexpr (std::is_same_v<T, bool>) {
          out.boolean(value);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out.integer(value);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          out.unsigned_integer(value);
        } else if constexpr (std::is_same_v<T, double>) {
          out.number(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out.string(value);
        } else if constexpr (std::is_same_v<T, Array>) {
          out.begin_array();
          for (const JsonValue& item : value) item.write(out);
          out.end_array();
        } else if constexpr (std::is_same_v<T, Object>) {
          out.begin_object();
          for (const auto& [key, item] : value) {
            out.key(key);
            item.write(out);
          }
          out.end_object();
        } else {
          // Only Raw is left here; its text goes out unparsed, so it has to be one complete JSON
          // value.
          out.raw(value.json);
        }
      },
      data_);
}

std::string JsonValue::dump() const {
  JsonWriter out;
  write(out);
  return out.take();
}

}  // namespace docx::json

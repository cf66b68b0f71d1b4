/*
 * Appends JSON tokens to one growing string. Values, opening brackets and keys first pass through
 * before_value, which decides on a comma from a stack holding one flag per open container. Callers
 * have to pair each begin with its end and follow each key with one value, since nothing here
 * checks the order.
 */
#include "json/json_writer.h"

#include <charconv>

#include "json/json_number.h"
#include "package/undo_history.h"

namespace docx::json {
namespace {

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  // The longest 64-bit integers, such as -9223372036854775808, take 20 characters, so to_chars has
  // room enough.
  char buffer[24];
  out.append(buffer, static_cast<std::size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer));
}

}  // namespace

std::string quote(std::string_view text) { return json_string(text); }

void append_quoted(std::string& out, std::string_view text) {
  quoted_pieces(text, [&out](const char* piece, std::size_t size) { out.append(piece, size); });
}

void JsonWriter::before_value() {
  // The key has already placed the comma for its value. In {"a":1,"b":2}, key("a") clears the
  // empty flag, 1 returns here, and key("b") then finds the flag false and adds the comma. At the
  // top level the stack is empty and no comma is written.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!empty_.empty()) {
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
  }
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  // The parent's flag needs no update, because before_value cleared it when this container was
  // opened.
  empty_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  empty_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  empty_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_quoted(out_, name);
  out_ += ':';
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  before_value();
  append_integer(out_, value);
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  append_integer(out_, value);
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  before_value();
  out_ += format_float(value).value_or("null");
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view value) {
  before_value();
  append_quoted(out_, value);
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  before_value();
  out_ += json;
  return *this;
}

JsonWriter& JsonWriter::optional_number(const std::optional<double>& value) {
  return value ? number(*value) : null();
}

JsonWriter& JsonWriter::optional_string(const std::optional<std::string>& value) {
  return value ? string(*value) : null();
}

}  // namespace docx::json

/*
 * Turns argument values from the module boundary into optionals. The numeric helpers test for the
 * absent marker before anything else, while checked_selection parses the JSON only to validate it
 * and returns a copy of the original text.
 */
#include "session/boundary_values.h"

#include <cmath>

#include "json/json_reader.h"

namespace docx {

std::optional<std::uint32_t> optional_whole(double value) {
  // Must come before the saturation below, which would turn the marker into 4294967295.
  if (value == kAbsentWhole) return std::nullopt;
  // The comparison is negated so that NaN lands here too. The cast then sees only values in range,
  // as converting others is undefined; 2.9 gives 2.
  if (!(value > 0)) return 0u;  // also NaN
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(std::floor(value));
}

std::optional<bool> optional_flag(std::int32_t value) {
  if (value == kAbsentFlag) return std::nullopt;
  return value != 0;
}

namespace {

Status check_position(const json::JsonValue& selection, std::string_view side) {
  auto field = json::read_field(selection, side);
  if (!field) return field.take_error();
  if (auto object = json::read_object(**field, "struct CaretPosition"); !object) return object.take_error();
  // Fields are checked in this order, and the first failure is the one reported.
  for (std::string_view name : {"paragraph", "offset"}) {
    auto value = json::read_field(**field, name);
    if (!value) return value.take_error();
    if (auto number = json::read_u32(**value); !number) return number.take_error();
  }
  return Ok{};
}

}  // namespace

Result<std::optional<std::string>> checked_selection(std::optional<std::string_view> text) {
  if (!text) return std::optional<std::string>();
  auto value = json::parse(*text);
  if (!value) return value.take_error();
  if (auto object = json::read_object(*value, "struct Selection"); !object) return object.take_error();
  for (std::string_view side : {"anchor", "focus"}) {
    if (auto checked = check_position(*value, side); !checked) return checked.take_error();
  }
  return std::optional<std::string>(std::string(*text));
}

}  // namespace docx

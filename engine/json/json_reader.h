#pragma once
// JSON reader for the engine's inputs (selections, lists, records from the page). Errors
// are values in the reader's English wording, ending with "at line L column C".
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_value.h"
#include "result.h"

namespace docx::json {

// Nesting deeper than this is refused ("recursion limit exceeded").
inline constexpr std::size_t kMaxDepth = 128;

Result<JsonValue> parse(std::string_view text);

// Typed reading of a parsed value, with messages in the same wording:
//   invalid type: string "x", expected u32 at line 1 column 9
//   missing field `anchor` at line 1 column 12
// `expected` names what was wanted ("u32", "a string", "struct Selection", ...).
Result<const JsonValue::Object*> read_object(const JsonValue& value, std::string_view expected);
Result<const JsonValue::Array*> read_array(const JsonValue& value, std::string_view expected);
Result<const JsonValue*> read_field(const JsonValue& object, std::string_view name);
Result<std::uint32_t> read_u32(const JsonValue& value);
Result<std::int64_t> read_i64(const JsonValue& value);
Result<double> read_f64(const JsonValue& value);
Result<bool> read_bool(const JsonValue& value);
Result<std::string> read_string(const JsonValue& value);

}  // namespace docx::json

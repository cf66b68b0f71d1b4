#pragma once
// How optional values travel across the module boundary, and the checks of argument texts
// that the engine stores without reading further (the host's selection).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace docx {

// An optional whole number travels as a double; the largest safe integer means absent.
inline constexpr double kAbsentWhole = 9007199254740991.0;
// An optional flag travels as a 32-bit integer; this value means absent.
inline constexpr std::int32_t kAbsentFlag = 16'777'215;

// Absent, or the value as an unsigned 32-bit number (fractions dropped; out-of-range values
// saturate, so they never match a real page or row).
std::optional<std::uint32_t> optional_whole(double value);
std::optional<bool> optional_flag(std::int32_t value);

// The host's Selection JSON ({"anchor":{"paragraph","offset"},"focus":{…}}) checked for
// shape; the text itself is what is kept. Failures carry the JSON reader's message.
Result<std::optional<std::string>> checked_selection(std::optional<std::string_view> text);

}  // namespace docx

#pragma once
// Number parsing for attribute values: the whole trimmed text must be a finite number.
// Values beyond any real document's (|x| > 1e9) are treated as absent, so a forged length
// never reaches the layout as a huge or infinite size.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "package/xml_reader.h"

namespace docx {

inline constexpr double kMaxAttributeMagnitude = 1e9;

std::optional<double> parse_number(std::string_view text);
std::optional<std::int64_t> parse_integer(std::string_view text);
std::optional<std::uint32_t> parse_unsigned(std::string_view text);

// The attribute (by local name) parsed as a number, or nothing.
std::optional<double> number_attribute(const XmlToken& element, std::string_view local);
std::optional<std::int64_t> integer_attribute(const XmlToken& element, std::string_view local);

std::string to_lower_ascii(std::string_view text);
std::string to_upper_ascii(std::string_view text);
std::string_view trim_ascii(std::string_view text);

}  // namespace docx

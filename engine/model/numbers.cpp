/*
 * Turns attribute text into numbers and does the ASCII trimming and case mapping that goes with
 * it. Input that is malformed or out of range gives an empty optional, never a partial or clamped
 * value. The attribute helpers look up the text and pass it to the matching parser, and
 * parse_unsigned is built on parse_integer, so the digit and overflow rules live in one place.
 */
#include "model/numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "package/xml.h"

namespace docx {

// Returns a view into the caller's text, which must outlive the result. Text made only of blanks
// comes back empty.
std::string_view trim_ascii(std::string_view text) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<double> parse_number(std::string_view text) {
  text = trim_ascii(text);
  if (text.empty() || text.size() > 64) return std::nullopt;
  // Only plain decimal notation: strtod would also take hex, "inf" and "nan".
  for (char c : text) {
    const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    if (!allowed) return std::nullopt;
  }
  // strtod needs a terminating zero, which a view does not promise, hence the copy.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The character filter lets through texts such as "1-2" or "1e"; strtod stops early on those, so
  // its end pointer must reach the end of the copy. "1e999" is read whole but overflows to
  // infinity.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  if (std::fabs(value) > kMaxAttributeMagnitude) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
  text = trim_ascii(text);
  // Twenty characters hold a sign and the 19 digits of the largest value. Leading zeros count
  // towards the limit.
  if (text.empty() || text.size() > 20) return std::nullopt;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so magnitude never passes the signed maximum. With
    // 922337203685477580 read so far, a 7 is accepted and an 8 is refused. This also refuses the
    // lowest 64-bit value, and so the negation below cannot overflow.
    if (magnitude > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - digit) / 10) {
      return std::nullopt;
    }
    magnitude = magnitude * 10 + digit;
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

std::optional<std::uint32_t> parse_unsigned(std::string_view text) {
  const auto value = parse_integer(trim_ascii(text));
  if (!value || *value < 0 || *value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  // "-0" parses to 0 and passes the range test above; its sign is what rejects it here.
  if (!trim_ascii(text).empty() && trim_ascii(text).front() == '-') return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// A missing attribute and an unreadable one look the same to the caller.
std::optional<double> number_attribute(const XmlToken& element, std::string_view local) {
  const auto value = attribute_value(element, local);
  return value ? parse_number(*value) : std::nullopt;
}

std::optional<std::int64_t> integer_attribute(const XmlToken& element, std::string_view local) {
  const auto value = attribute_value(element, local);
  return value ? parse_integer(*value) : std::nullopt;
}

// Works on bytes and ignores the locale, so multi-byte UTF-8 characters pass through unchanged.
std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace docx

#include "json/json_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace docx::json {
namespace {

// Shortest significant digits of a finite, non-zero |value| and the decimal exponent of
// the first digit: value = 0.d1d2d3... × 10^(point).
struct Decimal {
  std::string digits;
  int point = 0;
};

Decimal shortest_digits(double magnitude) {
  char buffer[40];
  for (int precision = 0; precision <= 16; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, magnitude);
    if (precision == 16 || std::strtod(buffer, nullptr) == magnitude) break;
  }
  // buffer holds d[.ddd]e±xx
  Decimal out;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p != '.') out.digits += *p;
  }
  const int exponent = std::atoi(p + 1);
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  out.point = exponent + 1;
  return out;
}

}  // namespace

std::optional<std::string> format_float(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0.0) return out + "0.0";
  const Decimal d = shortest_digits(std::fabs(value));
  const int length = static_cast<int>(d.digits.size());
  const int point = d.point;  // digits before the decimal point when positive
  if (length <= point && point <= 16) {
    out += d.digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (0 < point && point <= 16) {
    out += d.digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(point));
  } else if (-5 < point && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += d.digits;
  } else {
    out += d.digits[0];
    if (length > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

}  // namespace docx::json

#include "layout/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace docx::layout {
namespace {

std::string digits(double value) {
  if (value == 0.0) return std::signbit(value) ? "-0" : "0";
  // Whole numbers below 2^53 print exactly as integers.
  if (std::fabs(value) < 9007199254740992.0 && value == std::trunc(value)) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr;
    return std::string(buffer, end);
  }
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  if (std::strtod(buffer, nullptr) == value) return buffer;
  std::snprintf(buffer, sizeof buffer, "%.16g", value);
  if (std::strtod(buffer, nullptr) == value) return buffer;
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

}  // namespace

std::string json_number_text(double value) {
  if (!std::isfinite(value)) return "null";
  std::string text = digits(value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string shortest_number(double value) {
  if (!std::isfinite(value)) return "0";
  return digits(value);
}

}  // namespace docx::layout

#include "layout/number_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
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

// Layout values repeat a lot (sizes, line heights, margins, band edges): a small
// direct-mapped memo of recent texts saves most of the printf and strtod work.
struct Memo {
  struct Slot {
    std::uint64_t bits = 0;
    bool used = false;
    std::string text;
  };
  std::array<Slot, 4096> slots;
};

std::string json_number_text(double value) {
  if (!std::isfinite(value)) return "null";
  thread_local Memo memo;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Memo::Slot& slot = memo.slots[(bits * 0x9E3779B97F4A7C15ULL) >> 52];
  if (slot.used && slot.bits == bits) return slot.text;
  std::string text = digits(value);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  slot = {bits, true, text};
  return text;
}

std::string shortest_number(double value) {
  if (!std::isfinite(value)) return "0";
  return digits(value);
}

}  // namespace docx::layout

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

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

std::string digits(double value) {
  if (value == 0.0) return std::signbit(value) ? "-0" : "0";
  const double magnitude = std::fabs(value);
  // Fixed-point forms of at most 15 significant digits, checked without printf: m / 10^k is
  // correctly rounded because both are exact doubles, so it equals what strtod reads.
  if (magnitude >= 1e-4 && magnitude < 1e15) {
    int integer_digits = 1;
    while (integer_digits < 15 && magnitude >= kPowersOfTen[integer_digits]) ++integer_digits;
    for (int k = 0; k + integer_digits <= 15; ++k) {
      const double scaled = std::nearbyint(magnitude * kPowersOfTen[k]);
      if (scaled / kPowersOfTen[k] != magnitude) continue;
      char buffer[24];
      char* end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(scaled)).ptr;
      std::string whole(buffer, end);
      std::string out = value < 0 ? "-" : "";
      if (k == 0) return out + whole;
      if (whole.size() <= static_cast<std::size_t>(k)) whole.insert(0, static_cast<std::size_t>(k) + 1 - whole.size(), '0');
      out.append(whole, 0, whole.size() - static_cast<std::size_t>(k)).append(".").append(whole, whole.size() - static_cast<std::size_t>(k));
      return out;
    }
  }
  // Seventeen significant digits always read back to the same double.
  char buffer[40];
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

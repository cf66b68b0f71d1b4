#include "layout/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace docx::layout {
namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Longest text: a sign, 17 digits, a point and an exponent, or a sign, "0.000" and 15 digits.
constexpr std::size_t kMaxNumberText = kNumberTextCapacity;

__extension__ typedef unsigned __int128 Wide;

// 5^0 to 5^27 (the largest below 2^64); one 128-bit product instead of a loop of them.
constexpr auto kPowersOfFive = [] {
  std::array<std::uint64_t, 28> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= 5;
  }
  return powers;
}();

constexpr std::uint64_t kTenTo16 = 10'000'000'000'000'000ULL;
constexpr std::uint64_t kTenTo17 = 100'000'000'000'000'000ULL;

// printf's "%.17g" for 1e-4 <= |value| < 1e15, where it always takes the fixed-point form,
// without printf (slow in WebAssembly, whose long double is emulated). The value is m * 2^e
// exactly and value * 10^s = m * 5^s * 2^(e+s) fits 128 bits for the s needed here, so the
// 17 digits are rounded exactly, ties to even as printf does.
std::size_t seventeen_digits(double value, char* buffer) {
  int binary_exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &binary_exponent);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  binary_exponent -= 53;
  // Decimal exponent of the leading digit: value * 10^(16 - exponent) has 17 integer digits.
  int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  Wide scaled = 0;
  int shift = 0;
  for (;;) {
    const int s = 16 - exponent;
    Wide product = mantissa;
    if (s >= 0 && s < static_cast<int>(std::size(kPowersOfFive))) {
      product *= kPowersOfFive[s];
    } else {
      for (int i = 0; i < s; ++i) product *= 5;
    }
    shift = binary_exponent + s;
    scaled = product;
    const Wide whole = shift >= 0 ? product << shift : product >> -shift;
    if (whole < kTenTo16) {
      --exponent;
    } else if (whole >= kTenTo17) {
      ++exponent;
    } else {
      break;
    }
  }
  std::uint64_t rounded = 0;
  if (shift >= 0) {
    rounded = static_cast<std::uint64_t>(scaled << shift);
  } else {
    const int right = -shift;
    rounded = static_cast<std::uint64_t>(scaled >> right);
    const Wide rest = scaled - (static_cast<Wide>(rounded) << right);
    const Wide half = static_cast<Wide>(1) << (right - 1);
    if (rest > half || (rest == half && (rounded & 1U) != 0)) ++rounded;
  }
  if (rounded == kTenTo17) {
    rounded = kTenTo16;
    ++exponent;
  }
  char all[17];
  for (int i = 16; i >= 0; --i) {
    all[i] = static_cast<char>('0' + rounded % 10);
    rounded /= 10;
  }
  std::size_t significant = 17;
  while (significant > 1 && all[significant - 1] == '0') --significant;
  char* out = buffer;
  if (value < 0) *out++ = '-';
  if (exponent >= 0) {
    const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
    std::memcpy(out, all, integer_digits);
    out += integer_digits;
    if (significant > integer_digits) {
      *out++ = '.';
      std::memcpy(out, all + integer_digits, significant - integer_digits);
      out += significant - integer_digits;
    }
  } else {
    const auto zeros = static_cast<std::size_t>(-exponent - 1);
    std::memcpy(out, "0.", 2);
    std::memset(out + 2, '0', zeros);
    std::memcpy(out + 2 + zeros, all, significant);
    out += 2 + zeros + significant;
  }
  return static_cast<std::size_t>(out - buffer);
}

// Writes the digits of a finite value into buffer and returns their length.
std::size_t digits(double value, char* buffer) {
  if (value == 0.0) {
    if (!std::signbit(value)) {
      buffer[0] = '0';
      return 1;
    }
    std::memcpy(buffer, "-0", 2);
    return 2;
  }
  const double magnitude = std::fabs(value);
  // Fixed-point forms of at most 15 significant digits, checked without printf: m / 10^k is
  // correctly rounded because both are exact doubles, so it equals what strtod reads.
  if (magnitude >= 1e-4 && magnitude < 1e15) {
    int integer_digits = 1;
    while (integer_digits < 15 && magnitude >= kPowersOfTen[integer_digits]) ++integer_digits;
    for (int k = 0; k + integer_digits <= 15; ++k) {
      const double scaled = std::nearbyint(magnitude * kPowersOfTen[k]);
      if (scaled / kPowersOfTen[k] != magnitude) continue;
      char whole[24];
      const auto whole_size =
          static_cast<std::size_t>(std::to_chars(whole, whole + sizeof whole, static_cast<long long>(scaled)).ptr - whole);
      const auto fraction = static_cast<std::size_t>(k);
      char* out = buffer;
      if (value < 0) *out++ = '-';
      if (fraction == 0) {
        std::memcpy(out, whole, whole_size);
        return static_cast<std::size_t>(out - buffer) + whole_size;
      }
      // Leading zeros so that at least one digit stands before the point.
      const std::size_t padding = whole_size <= fraction ? fraction + 1 - whole_size : 0;
      const std::size_t padded = whole_size + padding;
      std::memset(out, '0', padding);
      std::memcpy(out + padding, whole, whole_size);
      // Open the point in place: shift the fraction digits one to the right.
      std::memmove(out + padded - fraction + 1, out + padded - fraction, fraction);
      out[padded - fraction] = '.';
      return static_cast<std::size_t>(out - buffer) + padded + 1;
    }
  }
  // Seventeen significant digits always read back to the same double.
  if (magnitude >= 1e-4 && magnitude < 1e15) return seventeen_digits(value, buffer);
  const int written = std::snprintf(buffer, kMaxNumberText, "%.17g", value);
  return written > 0 ? static_cast<std::size_t>(written) : 0;
}

// Layout values repeat a lot (sizes, line heights, margins, band edges): a small
// direct-mapped memo of recent texts saves most of the digit search and printf work.
struct Memo {
  struct Slot {
    std::uint64_t bits = 0;
    bool used = false;
    std::uint8_t size = 0;
    char text[kMaxNumberText];
  };
  std::array<Slot, 4096> slots;
};

}  // namespace

std::size_t write_json_number_text(double value, char* out) {
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return 4;
  }
  thread_local Memo memo;
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Memo::Slot& slot = memo.slots[(bits * 0x9E3779B97F4A7C15ULL) >> 52];
  if (!slot.used || slot.bits != bits) {
    std::size_t size = digits(value, slot.text);
    if (std::memchr(slot.text, '.', size) == nullptr && std::memchr(slot.text, 'e', size) == nullptr) {
      std::memcpy(slot.text + size, ".0", 2);
      size += 2;
    }
    slot.bits = bits;
    slot.used = true;
    slot.size = static_cast<std::uint8_t>(size);
  }
  std::memcpy(out, slot.text, slot.size);
  return slot.size;
}

void append_json_number_text(std::string& out, double value) {
  char text[kMaxNumberText];
  out.append(text, write_json_number_text(value, text));
}

std::string json_number_text(double value) {
  std::string text;
  append_json_number_text(text, value);
  return text;
}

std::string shortest_number(double value) {
  if (!std::isfinite(value)) return "0";
  char buffer[kMaxNumberText];
  return std::string(buffer, digits(value, buffer));
}

}  // namespace docx::layout

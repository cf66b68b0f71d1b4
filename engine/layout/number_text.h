#pragma once
// Number texts of the display list: digits that read back to the same double, the same bytes
// natively and in WebAssembly (whose libc++ has no floating to_chars). The shortest
// fixed-point form of up to 15 significant digits when one exists, else 17 digits.
#include <cstddef>
#include <string>

namespace docx::layout {

// JSON number text with a fraction or an exponent (612.0, 0.5, 1e+21); "null" for NaN and
// infinities, which JSON cannot hold.
std::string json_number_text(double value);
// The same text appended to out.
void append_json_number_text(std::string& out, double value);
// The same text written to out, which has room for kNumberTextCapacity chars; returns its length.
inline constexpr std::size_t kNumberTextCapacity = 32;
std::size_t write_json_number_text(double value, char* out);

// The same digits without a trailing ".0" (612, 14.666666666666666).
std::string shortest_number(double value);

}  // namespace docx::layout

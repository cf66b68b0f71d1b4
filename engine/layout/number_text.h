#pragma once
// Number texts of the display list. The shortest digits that read back to the same double,
// found with printf and strtod only (no floating to_chars in the WebAssembly libc++), so
// native and WebAssembly builds write the same bytes. Tried from 15 significant digits up:
// a double whose shortest form has at most 15 digits always prints that form at 15.
#include <string>

namespace docx::layout {

// JSON number text with a fraction or an exponent (612.0, 0.5, 1e+21); "null" for NaN and
// infinities, which JSON cannot hold.
std::string json_number_text(double value);

// The same digits without a trailing ".0" (612, 14.666666666666666).
std::string shortest_number(double value);

}  // namespace docx::layout

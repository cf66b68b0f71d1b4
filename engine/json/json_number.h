#pragma once
// Number text of the engine's JSON. Floats use the shortest digits that read back to the
// same double and always carry a fraction or an exponent (12.0, 0.5, 1e21), computed with
// printf/strtod only so the native and WebAssembly builds give the same text.
#include <optional>
#include <string>

namespace docx::json {

// The text of a finite double; nothing for NaN and infinities, which JSON cannot hold.
std::optional<std::string> format_float(double value);

}  // namespace docx::json

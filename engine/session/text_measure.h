#pragma once
// The host's text-measure function: the width in CSS pixels of a text in a font, or nothing
// when the host could not give a number (the caller then uses its own estimate).
#include <functional>
#include <optional>
#include <string_view>

namespace docx {

struct MeasureRequest {
  std::string_view text;
  std::string_view family;
  double size = 0.0;
  bool bold = false;
  bool italic = false;
};

using TextMeasure = std::function<std::optional<double>(const MeasureRequest&)>;

}  // namespace docx

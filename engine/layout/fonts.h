#pragma once
// Font family lists, line metrics and colour texts shared by every layout step.
#include <optional>
#include <string>
#include <string_view>

namespace docx::layout {

struct FontMetrics {
  double ascent;   // including the line gap, as a fraction of the size
  double descent;
};

// The CSS family list painted for a document family name.
std::string family_list(std::string_view family);
// Metrics chosen by the (lower-cased) family name or list.
FontMetrics font_metrics(std::string_view family);
// "" or "auto" (any case) → the fallback; otherwise the colour with a leading "#".
std::string normalize_color(std::string_view color, std::string_view fallback);
// Luminance below 140 of a six-digit colour (with or without "#").
bool is_dark_color(std::string_view color);

inline constexpr double kPointsToPixels = 4.0 / 3.0;
inline constexpr double kDefaultFontSizePx = 13.333333333333332;

}  // namespace docx::layout

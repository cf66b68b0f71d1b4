#include "layout/fonts.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace docx::layout {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(), [&](std::string_view n) { return text.find(n) != std::string::npos; });
}

}  // namespace

std::string family_list(std::string_view family) {
  const std::string name = lower(family);
  if (contains_any(name, {"consolas", "courier", "monospace"})) return "Consolas, Cousine, 'JetBrains Mono', monospace";
  if (contains_any(name, {"calibri"})) return "Calibri, Carlito, 'Segoe UI', Inter, sans-serif";
  if (contains_any(name, {"cambria"})) return "Caladea, Cambria, Georgia, serif";
  if (contains_any(name, {"times"})) return "Tinos, 'Times New Roman', Georgia, serif";
  if (contains_any(name, {"arial", "helvetica"})) return "Arimo, Arial, Helvetica, sans-serif";
  if (contains_any(name, {"aptos"})) return "Aptos, Calibri, Carlito, 'Segoe UI', sans-serif";
  if (contains_any(name, {"sans", "gothic", "tahoma", "verdana", "segoe", "roboto"}))
    return "'" + std::string(family) + "', Carlito, Arimo, 'Segoe UI', Inter, sans-serif";
  return "'" + std::string(family) + "', Tinos, 'Times New Roman', serif";
}

FontMetrics font_metrics(std::string_view family) {
  struct Row {
    std::initializer_list<std::string_view> names;
    FontMetrics metrics;
  };
  static const std::array<Row, 11> rows{{
      {{"calibri", "carlito"}, {0.952, 0.269}},
      {{"arial", "arimo", "helvetica", "liberation sans"}, {0.938, 0.212}},
      {{"times", "tinos", "liberation serif"}, {0.933, 0.216}},
      {{"cambria"}, {0.95, 0.222}},
      // A document that names Caladea itself gets Caladea's own heights, not Cambria's.
      {{"caladea"}, {0.9, 0.25}},
      {{"georgia"}, {0.917, 0.219}},
      {{"aptos"}, {0.939, 0.261}},
      {{"courier", "cousine", "consolas"}, {0.833, 0.3}},
      {{"verdana"}, {1.005, 0.21}},
      {{"tahoma"}, {1.0, 0.207}},
      {{"segoe"}, {1.079, 0.251}},
  }};
  const std::string name = lower(family);
  for (const Row& row : rows)
    if (contains_any(name, row.names)) return row.metrics;
  return {0.92, 0.25};
}

std::string normalize_color(std::string_view color, std::string_view fallback) {
  if (color.empty() || lower(color) == "auto") return std::string(fallback);
  if (color.front() == '#') return std::string(color);
  return "#" + std::string(color);
}

bool is_dark_color(std::string_view color) {
  if (!color.empty() && color.front() == '#') color.remove_prefix(1);
  if (color.size() != 6 || !std::all_of(color.begin(), color.end(), [](unsigned char c) { return std::isxdigit(c); }))
    return false;
  const auto channel = [&](std::size_t i) { return static_cast<double>(std::stoi(std::string(color.substr(i, 2)), nullptr, 16)); };
  return 0.299 * channel(0) + 0.587 * channel(2) + 0.114 * channel(4) < 140.0;
}

}  // namespace docx::layout

#pragma once
// Colour resolution for DrawingML and VML: theme slots, presets, system colours, named
// colours and the DrawingML transforms, all to six upper-case hex digits.
#include <optional>
#include <string>
#include <string_view>

#include "model/style_sheet.h"
#include "model/token_source.h"

namespace docx {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct ColorTransforms {
  std::optional<double> lum_mod, lum_off, shade, tint;  // val / 100,000
};

// shade, tint, then luminance in HSL; channels rounded half away from zero and clamped.
Rgb apply_color_transforms(Rgb color, const ColorTransforms& transforms);
std::string to_hex(Rgb color);
std::optional<Rgb> parse_hex(std::string_view six_digits);

// The default colour of a theme slot (dk1, lt1, …, accent6), or nothing.
std::optional<std::string> default_theme_color(std::string_view slot);
// A VML or preset colour name; unknown names are black.
std::string named_color(std::string_view name);

// A DrawingML colour element (srgbClr, sysClr, schemeClr, prstClr) whose start token was just
// read from the source; consumes its transform children. Nothing for other elements or an
// unknown scheme slot.
std::optional<std::string> resolve_color(XmlTokenSource& source, const XmlToken& color, const Theme& theme);
// The same for a colour element already known with its transforms.
std::optional<std::string> resolve_color_value(std::string_view element, const XmlToken& color, const Theme& theme,
                                               const ColorTransforms& transforms);

std::optional<std::string> vml_color(std::string_view value);
// px; nothing when the text holds no finite number.
std::optional<double> vml_length(std::string_view value);
bool vml_bool(std::string_view value);

}  // namespace docx

/*
 * Turns DrawingML colour elements and VML attribute text into plain values. A colour element goes
 * through resolve_color, which gathers the transform children, and then resolve_color_value, which
 * picks a base colour by element name, applies the transforms to its channels and prints them as
 * hex. VML text takes a shorter path, since vml_color reads digits or a name itself and applies no
 * transforms. Failure is an empty optional, except that an unknown colour name becomes black. The
 * functions share no mutable state; resolve_color alone advances something of the caller's, the
 * token source.
 */
#include "model/colors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "model/numbers.h"
#include "package/xml.h"

namespace docx {
namespace {

// Whole channels that differ are at least 1/255 apart, so only equal channels fall below this.
constexpr double kGreyEpsilon = 2.220446049250313e-16;

// The clamp comes before the cast, so a large product such as 25500 becomes 255 and cannot
// overflow int.
int clamp_channel(double value) {
  return static_cast<int>(std::clamp(std::round(value), 0.0, 255.0));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty text passes, so callers check the length as well.
bool all_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return hex_digit(c) >= 0; });
}

// Here t is the hue as a fraction of a turn, shifted by a third for red and blue. One wrap in each
// direction is enough because the hue lies in 0 to 1. With t = 1/12 the result is halfway between
// p and q.
double hue_to_channel(double p, double q, double t) {
  if (t < 0.0) t += 1.0;
  if (t > 1.0) t -= 1.0;
  if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}

// Scales and shifts HSL lightness while hue and saturation stay. For 4472C4 with lum_mod 0.75,
// lightness goes from 0.518 to 0.388 and the result is 2F5597.
Rgb apply_luminance(Rgb color, double lum_mod, double lum_off) {
  const double r = color.r / 255.0, g = color.g / 255.0, b = color.b / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double lightness = (max + min) / 2.0;
  const double d = max - min;
  const double new_lightness = std::clamp(lightness * lum_mod + lum_off, 0.0, 1.0);
  // Equal channels have no hue, and d would be a zero divisor below. 808080 at half lightness
  // gives 404040.
  if (d < kGreyEpsilon) {
    const int grey = clamp_channel(new_lightness * 255.0);
    return {grey, grey, grey};
  }
  // Neither divisor can be zero here, because d > 0 means max is above 0 and min is below 1.
  const double saturation = lightness > 0.5 ? d / (2.0 - max - min) : d / (max + min);
  double hue = 0.0;
  // The exact comparison works because max is a copy of one of the three. Adding 6 keeps the hue
  // positive when red leads and blue exceeds green: FF00FF gives -1 + 6 = 5, a hue of 5/6.
  if (max == r) {
    hue = (g - b) / d + (g < b ? 6.0 : 0.0);
  } else if (max == g) {
    hue = (b - r) / d + 2.0;
  } else {
    hue = (r - g) / d + 4.0;
  }
  hue /= 6.0;
  const double q = new_lightness < 0.5 ? new_lightness * (1.0 + saturation)
                                       : new_lightness + saturation - new_lightness * saturation;
  const double p = 2.0 * new_lightness - q;
  return {clamp_channel(hue_to_channel(p, q, hue + 1.0 / 3.0) * 255.0), clamp_channel(hue_to_channel(p, q, hue) * 255.0),
          clamp_channel(hue_to_channel(p, q, hue - 1.0 / 3.0) * 255.0)};
}

// A val of 75000 becomes 0.75. Without a usable number the transform counts as absent, not as
// zero.
std::optional<double> transform_factor(const XmlToken& element) {
  const auto value = number_attribute(element, "val");
  if (!value) return std::nullopt;
  return *value / 100000.0;
}

}  // namespace

// The order is fixed whatever the order of the XML children, and each step rounds to whole
// channels before the next one starts.
Rgb apply_color_transforms(Rgb color, const ColorTransforms& transforms) {
  if (transforms.shade) {
    const double s = *transforms.shade;
    color = {clamp_channel(color.r * s), clamp_channel(color.g * s), clamp_channel(color.b * s)};
  }
  if (transforms.tint) {
    const double t = *transforms.tint;
    // Shrinks the distance to white: a factor of 1 changes nothing, 0 gives white, and 0.5 turns 0
    // into 127.5, rounded to 128.
    const auto tint = [t](int c) { return clamp_channel(255.0 - (255.0 - c) * t); };
    color = {tint(color.r), tint(color.g), tint(color.b)};
  }
  if (transforms.lum_mod || transforms.lum_off) {
    color = apply_luminance(color, transforms.lum_mod.value_or(1.0), transforms.lum_off.value_or(0.0));
  }
  return color;
}

std::string to_hex(Rgb color) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int channel : {color.r, color.g, color.b}) {
    // Rgb does not limit its fields, and a value outside 0 to 255 would index past kDigits.
    const int c = std::clamp(channel, 0, 255);
    out.push_back(kDigits[c / 16]);
    out.push_back(kDigits[c % 16]);
  }
  return out;
}

std::optional<Rgb> parse_hex(std::string_view six_digits) {
  if (six_digits.size() != 6 || !all_hex(six_digits)) return std::nullopt;
  // The checks above keep the -1 of hex_digit out of this sum; C4 is 12 * 16 + 4 = 196.
  const auto byte = [&](std::size_t at) { return hex_digit(six_digits[at]) * 16 + hex_digit(six_digits[at + 1]); };
  return Rgb{byte(0), byte(2), byte(4)};
}

std::optional<std::string> default_theme_color(std::string_view slot) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kSlots{{
      {"dk1", "000000"}, {"lt1", "FFFFFF"}, {"dk2", "44546A"}, {"lt2", "E7E6E6"}, {"accent1", "4472C4"},
      {"accent2", "ED7D31"}, {"accent3", "A5A5A5"}, {"accent4", "FFC000"}, {"accent5", "5B9BD5"},
      {"accent6", "70AD47"},
  }};
  for (const auto& [name, value] : kSlots) {
    if (name == slot) return std::string(value);
  }
  return std::nullopt;
}

// The match is exact, so callers pass lower-case names.
std::string named_color(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kNames{{
      {"white", "FFFFFF"},   {"red", "FF0000"},    {"green", "008000"},   {"blue", "0000FF"},
      {"yellow", "FFFF00"},  {"gray", "808080"},   {"grey", "808080"},    {"silver", "C0C0C0"},
      {"navy", "000080"},    {"maroon", "800000"}, {"purple", "800080"},  {"teal", "008080"},
      {"orange", "FFA500"},  {"lime", "00FF00"},   {"aqua", "00FFFF"},    {"cyan", "00FFFF"},
      {"fuchsia", "FF00FF"}, {"magenta", "FF00FF"}, {"olive", "808000"},
  }};
  for (const auto& [known, value] : kNames) {
    if (known == name) return std::string(value);
  }
  return "000000";
}

std::optional<std::string> resolve_color_value(std::string_view element, const XmlToken& color, const Theme& theme,
                                               const ColorTransforms& transforms) {
  std::optional<std::string> base;
  if (element == "srgbClr") {
    const std::string value = to_upper_ascii(trim_ascii(attribute_value(color, "val").value_or("")));
    if (parse_hex(value)) base = value;
  } else if (element == "sysClr") {
    const auto last = attribute_value(color, "lastClr");
    if (last && parse_hex(*last)) {
      // A valid lastClr wins over val; without one, only "window" is white.
      base = to_upper_ascii(*last);
    } else {
      base = attribute_value(color, "val").value_or("") == "window" ? "FFFFFF" : "000000";
    }
  } else if (element == "schemeClr") {
    std::string slot = attribute_value(color, "val").value_or("");
    // The theme map and the defaults are keyed by dk and lt names, so the aliases are translated
    // before either lookup.
    if (slot == "tx1") slot = "dk1";
    if (slot == "bg1") slot = "lt1";
    if (slot == "tx2") slot = "dk2";
    if (slot == "bg2") slot = "lt2";
    // A theme entry that is not six hex digits falls back to the default colour instead of
    // failing.
    if (auto found = theme.colors.find(slot); found != theme.colors.end() && parse_hex(found->second)) {
      base = found->second;
    } else {
      base = default_theme_color(slot);
    }
  } else if (element == "prstClr") {
    base = named_color(to_lower_ascii(attribute_value(color, "val").value_or("")));
  }
  if (!base) return std::nullopt;
  const auto rgb = parse_hex(*base);
  if (!rgb) return std::nullopt;
  return to_hex(apply_color_transforms(*rgb, transforms));
}

std::optional<std::string> resolve_color(XmlTokenSource& source, const XmlToken& color, const Theme& theme) {
  const XmlToken element = color;  // the source reuses its token
  const std::string_view name = local_name(element.name);
  ColorTransforms transforms;
  // An empty element has no end tag, so reading on would swallow the tokens that follow it.
  if (element.kind == XmlTokenKind::start_element) {
    while (true) {
      auto token = source.next();
      if (!token || *token == nullptr) break;
      const XmlToken& t = **token;
      if (t.kind == XmlTokenKind::end_element && t.depth == element.depth) break;
      // Only direct children count. If a transform is repeated, the last one wins.
      if (!t.is_element_start() || t.depth != element.depth + 1) continue;
      const std::string_view child = local_name(t.name);
      if (child == "lumMod") transforms.lum_mod = transform_factor(t);
      if (child == "lumOff") transforms.lum_off = transform_factor(t);
      if (child == "shade") transforms.shade = transform_factor(t);
      if (child == "tint") transforms.tint = transform_factor(t);
    }
  }
  return resolve_color_value(name, element, theme, transforms);
}

std::optional<std::string> vml_color(std::string_view value) {
  value = trim_ascii(value);
  const std::size_t blank = value.find_first_of(" \t");
  // Drops whatever follows the first blank, so "red [10]" is read as "red".
  if (blank != std::string_view::npos) value = value.substr(0, blank);
  if (value.empty()) return std::nullopt;
  if (value.front() == '#') {
    const std::string_view digits = value.substr(1);
    if (digits.size() == 3 && all_hex(digits)) {
      return to_upper_ascii(std::string{digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]});
    }
    if (digits.size() == 6 && all_hex(digits)) return to_upper_ascii(digits);
    // Text starting with # is never looked up as a name, so a bad code gives nothing and not
    // black.
    return std::nullopt;
  }
  return named_color(to_lower_ascii(value));
}

std::optional<double> vml_length(std::string_view value) {
  value = trim_ascii(value);
  std::size_t unit_at = 0;
  while (unit_at < value.size()) {
    const char c = value[unit_at];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%') break;
    ++unit_at;
  }
  const auto number = parse_number(value.substr(0, unit_at));
  if (!number) return std::nullopt;
  const std::string unit = to_lower_ascii(trim_ascii(value.substr(unit_at)));
  // An unknown or missing unit, px and % all keep the bare number: "50%" gives 50.
  double px = *number;
  // Lengths use 96 px to the inch, so 72pt is 72 * 96 / 72 = 96.
  if (unit == "pt") px = *number * 96.0 / 72.0;
  if (unit == "in") px = *number * 96.0;
  if (unit == "cm") px = *number * 96.0 / 2.54;
  if (unit == "mm") px = *number * 96.0 / 25.4;
  if (unit == "pc") px = *number * 16.0;
  if (unit == "emu") px = *number / 9525.0;
  return px;
}

bool vml_bool(std::string_view value) {
  const std::string lower = to_lower_ascii(trim_ascii(value));
  // Anything except these four words is true, including empty text.
  return !(lower == "f" || lower == "false" || lower == "0" || lower == "off");
}

}  // namespace docx

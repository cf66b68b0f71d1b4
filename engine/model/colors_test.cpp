/*
 * Checks colour resolution, the transforms and the VML parsers, mostly through tables of input and
 * expected result. The resolve helper runs an XML snippet through a real token source, so those
 * cases cover token reading as well as colour arithmetic. The transform tests call
 * apply_color_transforms directly and compare its result as hex.
 */
#include "model/colors.h"

#include <gtest/gtest.h>

namespace docx {
namespace {

// The snippet must open with the colour element, because its first token is passed on as the start
// token. The default theme is empty, so scheme colours then come from the built-in table.
std::optional<std::string> resolve(std::string_view xml, const Theme& theme = {}) {
  ReaderTokenSource source(xml);
  auto token = source.next();
  if (!token || *token == nullptr) return std::nullopt;
  return resolve_color(source, **token, theme);
}

// The last column is the final hex, or nothing when the element cannot be resolved. In the 20000
// and 80000 case, lightness 0.518 becomes 0.518 * 0.2 + 0.8 = 0.904.
TEST(ResolveColor, ElementsAndTransforms) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"<a:schemeClr val=\"accent1\"><a:lumMod val=\"75000\"/></a:schemeClr>", "2F5597"},
      {"<a:srgbClr val=\"FFFFFF\"><a:shade val=\"50000\"/></a:srgbClr>", "808080"},
      {"<a:srgbClr val=\"000000\"><a:tint val=\"50000\"/></a:srgbClr>", "808080"},
      {"<a:srgbClr val=\"4472c4\"/>", "4472C4"},
      {"<a:srgbClr val=\"4472C4\"><a:lumMod val=\"20000\"/><a:lumOff val=\"80000\"/></a:srgbClr>", "DAE3F3"},
      {"<a:srgbClr val=\"808080\"><a:lumMod val=\"50000\"/></a:srgbClr>", "404040"},
      {"<a:srgbClr val=\"FF0000\"><a:lumOff val=\"200000\"/></a:srgbClr>", "FFFFFF"},
      {"<a:sysClr val=\"windowText\"/>", "000000"},
      {"<a:sysClr val=\"window\"/>", "FFFFFF"},
      {"<a:sysClr val=\"window\" lastClr=\"EEEEEE\"/>", "EEEEEE"},
      {"<a:schemeClr val=\"tx2\"/>", "44546A"},
      {"<a:schemeClr val=\"bg1\"/>", "FFFFFF"},
      {"<a:schemeClr val=\"phClr\"/>", std::nullopt},
      {"<a:prstClr val=\"Orange\"/>", "FFA500"},
      {"<a:prstClr val=\"unknownish\"/>", "000000"},
      {"<a:srgbClr val=\"nothex\"/>", std::nullopt},
      {"<a:hslClr/>", std::nullopt},
  };
  for (const auto& [xml, expected] : cases) EXPECT_EQ(resolve(xml), expected) << xml;
}

TEST(ResolveColor, ThemeSlotsOverrideDefaults) {
  Theme theme;
  theme.colors["accent1"] = "112233";
  // Stored under dk1 but requested as tx1 below, which checks that the alias is translated before
  // the theme lookup. accent2 is left out of the theme to reach the default.
  theme.colors["dk1"] = "0A0A0A";
  EXPECT_EQ(resolve("<a:schemeClr val=\"accent1\"/>", theme), "112233");
  EXPECT_EQ(resolve("<a:schemeClr val=\"tx1\"/>", theme), "0A0A0A");
  EXPECT_EQ(resolve("<a:schemeClr val=\"accent2\"/>", theme), "ED7D31");
}

ColorTransforms shade(double s) {
  ColorTransforms t;
  t.shade = s;
  return t;
}

TEST(ColorTransforms, RoundHalfAwayFromZeroAndClamp) {
  EXPECT_EQ(to_hex(apply_color_transforms({255, 255, 255}, shade(0.5))), "808080");  // 127.5 → 128
  // A factor above 1 brightens: 10, 20, 30 become 30, 60, 90, which is 1E3C5A.
  EXPECT_EQ(to_hex(apply_color_transforms({10, 20, 30}, shade(3.0))), "1E3C5A");
  EXPECT_EQ(to_hex(apply_color_transforms({10, 20, 30}, shade(100.0))), "FFFFFF");
  ColorTransforms tint;
  // A tint of zero removes the whole distance to white, so even black becomes FFFFFF.
  tint.tint = 0.0;
  EXPECT_EQ(to_hex(apply_color_transforms({0, 0, 0}, tint)), "FFFFFF");
  ColorTransforms darker;
  darker.lum_mod = 0.75;
  EXPECT_EQ(to_hex(apply_color_transforms({0x44, 0x72, 0xC4}, darker)), "2F5597");
}

TEST(VmlValues, ColoursLengthsAndBooleans) {
  const std::pair<const char*, std::optional<std::string>> colours[] = {
      {"#0f0", "00FF00"}, {"#1f3864", "1F3864"}, {"red [10]", "FF0000"}, {" Navy ", "000080"},
      {"#12", std::nullopt}, {"#12345G", std::nullopt}, {"", std::nullopt}, {"chartreuse", "000000"},
  };
  for (const auto& [value, expected] : colours) EXPECT_EQ(vml_color(value), expected) << value;

  // Negative lengths are kept: -3pt is -3 * 96 / 72 = -4.
  const std::pair<const char*, std::optional<double>> lengths[] = {
      {"1.5in", 144.0}, {"72pt", 96.0}, {"2cm", 96.0 / 2.54 * 2}, {"25.4mm", 96.0}, {"1pc", 16.0},
      {"9525emu", 1.0}, {"10px", 10.0}, {"10", 10.0}, {"50%", 50.0}, {"-3pt", -4.0},
      {"pt", std::nullopt}, {"99999999999in", std::nullopt}, {"nan", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [value, expected] : lengths) {
    const auto got = vml_length(value);
    // This must stop the test on a mismatch, since the comparison below dereferences both
    // optionals after testing only one.
    ASSERT_EQ(got.has_value(), expected.has_value()) << value;
    if (got) {
      EXPECT_NEAR(*got, *expected, 1e-9) << value;
    }
  }
  for (const char* off : {"f", "false", "0", "off", "F", "False"}) EXPECT_FALSE(vml_bool(off)) << off;
  for (const char* on : {"t", "true", "1", "on", "yes", ""}) EXPECT_TRUE(vml_bool(on)) << on;
}

}  // namespace
}  // namespace docx

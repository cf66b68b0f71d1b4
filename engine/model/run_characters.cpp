#include "model/run_characters.h"

#include <array>
#include <utility>

#include "model/document_reader.h"
#include "model/numbers.h"
#include "package/xml.h"

namespace docx {
namespace {

using namespace std::string_view_literals;

constexpr char32_t kBullet = 0x2022;

// Symbol font codes 0x20…0xFF; 0 where the font draws nothing.
constexpr std::u32string_view kSymbol =
    U" !\u2200#\u2203%&\u220B()\u2217+,\u2212./0123456789:;<=>?"
    U"\u2245\u0391\u0392\u03A7\u0394\u0395\u03A6\u0393\u0397\u0399\u03D1\u039A\u039B\u039C\u039D\u039F"
    U"\u03A0\u0398\u03A1\u03A3\u03A4\u03A5\u03C2\u03A9\u039E\u03A8\u0396[\u2234]\u22A5_"
    U"\u203E\u03B1\u03B2\u03C7\u03B4\u03B5\u03C6\u03B3\u03B7\u03B9\u03D5\u03BA\u03BB\u03BC\u03BD\u03BF"
    U"\u03C0\u03B8\u03C1\u03C3\u03C4\u03C5\u03D6\u03C9\u03BE\u03C8\u03B6{|}\u223C\0"
    U"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    U"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    U"\u20AC\u03D2\u2032\u2264\u2044\u221E\u0192\u2663\u2666\u2665\u2660\u2194\u2190\u2191\u2192\u2193"
    U"\u00B0\u00B1\u2033\u2265\u00D7\u221D\u2202\u2022\u00F7\u2260\u2261\u2248\u2026\u23D0\u23AF\u21B5"
    U"\u2135\u2111\u211C\u2118\u2297\u2295\u2205\u2229\u222A\u2283\u2287\u2284\u2282\u2286\u2208\u2209"
    U"\u2220\u2207\u00AE\u00A9\u2122\u220F\u221A\u22C5\u00AC\u2227\u2228\u21D4\u21D0\u21D1\u21D2\u21D3"
    U"\u25CA\u2329\u00AE\u00A9\u2122\u2211\u239B\u239C\u239D\u23A1\u23A2\u23A3\u23A7\u23A8\u23A9\u23AA"
    U"\0\u232A\u222B\u2320\u23AE\u2321\u239E\u239F\u23A0\u23A4\u23A5\u23A6\u23AB\u23AC\u23AD\0"sv;
static_assert(kSymbol.size() == 0xE0);

// Wingdings codes 0x20…0xFF, as far as the signs have a Unicode twin.
std::array<char32_t, 0xE0> wingdings_table() {
  std::array<char32_t, 0xE0> t{};
  const auto set = [&](char32_t code, char32_t value) { t[code - 0x20] = value; };
  const auto run = [&](char32_t from, char32_t to, char32_t first) {
    for (char32_t c = from; c <= to; ++c) set(c, first + (c - from));
  };
  const std::pair<char32_t, char32_t> pairs[] = {
      {0x20, 0x20},    {0x21, 0x270F},  {0x22, 0x2702},  {0x23, 0x2701},  {0x24, 0x1F453}, {0x25, 0x1F56D},
      {0x26, 0x1F56E}, {0x27, 0x1F56F}, {0x28, 0x260E},  {0x29, 0x2706},  {0x2A, 0x2709},  {0x2B, 0x1F583},
      {0x2C, 0x1F4EA}, {0x2D, 0x1F4EB}, {0x2E, 0x1F4EC}, {0x2F, 0x1F4ED}, {0x30, 0x1F4C1}, {0x31, 0x1F4C2},
      {0x32, 0x1F4C4}, {0x33, 0x1F5CF}, {0x34, 0x1F5D0}, {0x35, 0x1F5C4}, {0x36, 0x231B},  {0x37, 0x1F5AE},
      {0x38, 0x1F5B0}, {0x39, 0x1F5B2}, {0x3A, 0x1F5B3}, {0x3B, 0x1F5B4}, {0x3C, 0x1F5AB}, {0x3D, 0x1F5AC},
      {0x3E, 0x2707},  {0x3F, 0x270D},  {0x40, 0x1F58E}, {0x41, 0x270C},  {0x42, 0x1F44C}, {0x43, 0x1F44D},
      {0x44, 0x1F44E}, {0x45, 0x261C},  {0x46, 0x261E},  {0x47, 0x261D},  {0x48, 0x261F},  {0x49, 0x1F590},
      {0x4A, 0x263A},  {0x4B, 0x1F610}, {0x4C, 0x2639},  {0x4D, 0x1F4A3}, {0x4E, 0x2620},  {0x4F, 0x1F3F3},
      {0x50, 0x1F3F1}, {0x51, 0x2708},  {0x52, 0x263C},  {0x53, 0x1F4A7}, {0x54, 0x2744},  {0x55, 0x1F546},
      {0x56, 0x271E},  {0x57, 0x1F548}, {0x58, 0x2720},  {0x59, 0x2721},  {0x5A, 0x262A},  {0x5B, 0x262F},
      {0x5C, 0x0950},  {0x5D, 0x2638},  {0x6C, 0x25CF},  {0x6D, 0x274D},  {0x6E, 0x25A0},  {0x6F, 0x25A1},
      {0x70, 0x25A1},  {0x71, 0x2751},  {0x72, 0x2752},  {0x73, 0x2B27},  {0x74, 0x29EB},  {0x75, 0x25C6},
      {0x76, 0x2756},  {0x77, 0x2B25},  {0x78, 0x2327},  {0x79, 0x2BB9},  {0x7A, 0x2318},  {0x80, 0x24EA},
      {0x8B, 0x24FF},  {0x9E, 0x00B7},  {0x9F, 0x2022},  {0xA0, 0x25AA},  {0xA1, 0x25CB},  {0xA4, 0x25C9},
      {0xA5, 0x25CE},  {0xA7, 0x25AA},  {0xA8, 0x25FB},  {0xAA, 0x2726},  {0xAB, 0x2605},  {0xAC, 0x2736},
      {0xAD, 0x2734},  {0xAE, 0x2739},  {0xAF, 0x2735},  {0xB1, 0x2316},  {0xB2, 0x27E1},  {0xB3, 0x2311},
      {0xB5, 0x272A},  {0xB6, 0x2730},  {0xD5, 0x232B},  {0xD6, 0x2326},  {0xD7, 0x2B98},  {0xD8, 0x27A2},
      {0xD9, 0x2B99},  {0xDA, 0x2B9B},  {0xDB, 0x2B88},  {0xDC, 0x2B8A},  {0xDD, 0x2B89},  {0xDE, 0x2B8B},
      {0xDF, 0x2190},  {0xE0, 0x2192},  {0xE1, 0x2191},  {0xE2, 0x2193},  {0xE3, 0x2196},  {0xE4, 0x2197},
      {0xE5, 0x2199},  {0xE6, 0x2198},  {0xE7, 0x2B05},  {0xE8, 0x27A1},  {0xE9, 0x2B06},  {0xEA, 0x2B07},
      {0xEB, 0x2B09},  {0xEC, 0x2B08},  {0xED, 0x2B0B},  {0xEE, 0x2B0A},  {0xEF, 0x21E6},  {0xF0, 0x21E8},
      {0xF1, 0x21E7},  {0xF2, 0x21E9},  {0xF3, 0x2B04},  {0xF4, 0x21F3},  {0xF5, 0x2B00},  {0xF6, 0x2B01},
      {0xF7, 0x2B03},  {0xF8, 0x2B02},  {0xF9, 0x25AD},  {0xFA, 0x25AB},  {0xFB, 0x2717},  {0xFC, 0x2713},
      {0xFD, 0x2612},  {0xFE, 0x2611},  {0xFF, 0x229E},
  };
  for (const auto& [code, value] : pairs) set(code, value);
  run(0x5E, 0x69, 0x2648);   // the zodiac
  run(0x81, 0x8A, 0x2460);   // circled digits
  run(0x8C, 0x95, 0x2776);   // negative circled digits
  run(0xB7, 0xC2, 0x1F550);  // clock faces
  run(0xC3, 0xCA, 0x2BB0);   // bent arrows
  return t;
}

// The check boxes and marks forms use from Wingdings 2.
char32_t wingdings2(char32_t code) {
  switch (code) {
    case 0x4F: return 0x2717;
    case 0x50: return 0x2713;
    case 0x52: return 0x2611;
    case 0x53:
    case 0x54: return 0x2612;
    case 0xA3: return 0x2610;
    default: return kBullet;
  }
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

}  // namespace

char32_t symbol_char(std::string_view font, char32_t code) {
  const std::string name = to_lower_ascii(font);
  const bool private_use = code >= 0xF000 && code <= 0xF0FF;
  const char32_t low = private_use ? code - 0xF000 : code;
  const bool symbolic = contains(name, "wingdings") || contains(name, "webdings") || contains(name, "symbol");
  if (!symbolic) return private_use ? low : code;
  if (low < 0x20 || low > 0xFF) return kBullet;
  if (contains(name, "wingdings 2")) return wingdings2(low);
  if (contains(name, "wingdings") && !contains(name, "wingdings 3")) {
    static const std::array<char32_t, 0xE0> table = wingdings_table();
    const char32_t mapped = table[low - 0x20];
    return mapped != 0 ? mapped : kBullet;
  }
  if (contains(name, "symbol")) {
    const char32_t mapped = kSymbol[low - 0x20];
    return mapped != 0 ? mapped : kBullet;
  }
  return kBullet;
}

std::optional<char32_t> run_element_char(const XmlToken& t) {
  const std::string_view name = local_name(t.name);
  if (name == "tab" || name == "ptab") return U'\t';
  if (name == "br") return break_char(t);
  if (name == "cr") return U'\n';
  if (name == "noBreakHyphen") return U'-';
  if (name == "softHyphen") return kSoftHyphen;
  if (name == "sym") {
    const auto code = attribute_value(t, "char");
    if (!code) return std::nullopt;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (char c : trim_ascii(*code)) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0 || ++digits > 6) return std::nullopt;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    if (digits == 0 || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return symbol_char(attribute_value(t, "font").value_or(""), value);
  }
  return std::nullopt;
}

}  // namespace docx

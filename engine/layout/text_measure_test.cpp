/*
 * Checks text measuring, the font tables, the number formatter and the SipHash-1-3 hasher on small
 * inputs, without laying out a page. The Measure tests pair a new cache with a host stub that
 * counts its calls, which shows whether a width was measured again or remembered. One stub gives a
 * fixed answer; the other computes its answer from the text and style, so a width taken from the
 * wrong style shows up. The other tests compare with tables of expected values, and add random
 * numbers for the formatter and inputs cut into pieces for the hasher.
 */
#include "layout/text_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "layout/fonts.h"
#include "layout/number_text.h"
#include "layout/siphash.h"

namespace docx::layout {
namespace {

TEST(TextMeasure, EstimateUsesCharacterFactorsAndBoldWidening) {
  // H 0.65, o 0.54, l 0.28 and a 0.54 make 2.01, times 12 px is 24.12; bold multiplies that by
  // 1.05 and gives 25.326.
  EXPECT_NEAR(estimate_width("Hola", 12.0, false), 24.12, 1e-9);
  EXPECT_NEAR(estimate_width("Hola", 12.0, true), 25.326, 1e-9);
  // Punctuation, narrow letters, wide letters, capitals, blank, non-Latin.
  EXPECT_NEAR(estimate_width(".ftMAa ñ", 10.0, false), 10.0 * (0.28 + 0.35 + 0.35 + 0.85 + 0.65 + 0.54 + 0.3 + 0.54), 1e-9);
}

TEST(TextMeasure, CacheKeyUsesShortestSizeAndFlags) {
  // The size keeps as many digits as it takes to read the same double back, while 16.0 shrinks to
  // 16. The two flags follow each other without a separator, bold first.
  EXPECT_EQ(width_cache_key("Hola", "Calibri", 14.666666666666666, false, false), "Calibri|14.666666666666666|falsefalse|Hola");
  EXPECT_EQ(width_cache_key("a b", "Arial", 16.0, true, false), "Arial|16|truefalse|a b");
}

class ScriptedMeasurer : public TextMeasurer {
 public:
  explicit ScriptedMeasurer(std::optional<double> answer) : answer_(answer) {}
  std::optional<double> measure(std::string_view, std::string_view, double, bool, bool) override {
    ++calls;
    return answer_;
  }
  int calls = 0;

 private:
  std::optional<double> answer_;
};

TEST(TextMeasure, UnusableHostWidthsFallBackToTheEstimateAndAreCached) {
  // One case for each way an answer can be unusable: none at all, not a number, infinite,
  // negative.
  const std::optional<double> cases[] = {std::nullopt, std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(), -3.0};
  for (const auto& answer : cases) {
    ScriptedMeasurer host(answer);
    WidthCache cache;
    Measure measure(cache, &host);
    EXPECT_NEAR(measure.width("Hola", "Arial", 12.0, false, false), 24.12, 1e-9);
    EXPECT_NEAR(measure.width("Hola", "Arial", 12.0, false, false), 24.12, 1e-9);
    EXPECT_EQ(host.calls, 1) << "the fallback width is cached";
    // The second width above can come from the recent slots, so this is what proves the cache
    // entry. It also ties the key that Measure assembles from prefix and text to the one
    // width_cache_key builds.
    ASSERT_NE(cache.find(width_cache_key("Hola", "Arial", 12.0, false, false)), nullptr);
  }
}

TEST(TextMeasure, HostWidthIsCachedPerStyleAndClearKeepsNothing) {
  ScriptedMeasurer host(7.5);
  WidthCache cache;
  Measure measure(cache, &host);
  EXPECT_EQ(measure.width("x", "Arial", 12.0, false, false), 7.5);
  measure.width("x", "Arial", 12.0, true, false);
  // Back to the first style: its serial is still known, so the host has been asked twice, not
  // three times.
  measure.width("x", "Arial", 12.0, false, false);
  EXPECT_EQ(host.calls, 2);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  // The same text and style as before the clear. The recent slot still holds 7.5 for it, but the
  // changed clear count must keep it from being used.
  measure.width("x", "Arial", 12.0, false, false);
  EXPECT_EQ(host.calls, 3);
}

// Answers that tell the style and text apart, counting the calls.
class StyleEcho : public TextMeasurer {
 public:
  std::optional<double> measure(std::string_view text, std::string_view family, double size_px, bool bold,
                                bool italic) override {
    ++calls;
    return expected(text, family, size_px, bold, italic);
  }
  static double expected(std::string_view text, std::string_view family, double size_px, bool bold, bool italic) {
    // Each trait lands in its own part of the number: "w10" in bold Arial at 12 px gives 3 + 12000
    // + 0.25 = 12003.25, and another family adds a million. The fractions are exact in binary, so
    // the test can compare with ASSERT_EQ.
    return static_cast<double>(text.size()) + 1000.0 * size_px + (bold ? 0.25 : 0.0) + (italic ? 0.5 : 0.0) +
           (family == "Arial" ? 0.0 : 1e6);
  }
  int calls = 0;
};

TEST(TextMeasure, StylesTakenInTurnEachKeepTheirWidths) {
  struct Style {
    const char* family;
    double size;
    bool bold, italic;
  };
  const Style styles[] = {{"Arial", 12.0, false, false}, {"Arial", 12.0, true, false}, {"Tinos", 12.0, false, false},
                          {"Arial", 16.0, false, true}, {"Arial", 12.0, false, true}};
  // More words than the recent widths hold, so slots are also taken over by other texts.
  std::vector<std::string> words;
  for (int i = 0; i < 700; ++i) words.push_back("w" + std::to_string(i));
  StyleEcho host;
  WidthCache cache;
  Measure measure(cache, &host);
  // The style changes with each call, and the five styles fit the sixteen that Measure remembers.
  // The second round meets slots that other words have taken over and must get the right widths
  // from the cache.
  for (int round = 0; round < 2; ++round)
    for (const std::string& word : words)
      for (const Style& style : styles) {
        const double width = measure.width(word, style.family, style.size, style.bold, style.italic);
        ASSERT_EQ(width, StyleEcho::expected(word, style.family, style.size, style.bold, style.italic)) << word;
      }
  // 700 words in 5 styles make 3500 host calls, all in the first round.
  EXPECT_EQ(host.calls, static_cast<int>(words.size() * std::size(styles)));
  EXPECT_EQ(cache.size(), words.size() * std::size(styles));
}

TEST(Fonts, FamilyListsAndMetricsByName) {
  struct Case {
    const char* family;
    const char* list;
    double ascent;
    double descent;
  };
  const Case cases[] = {
      {"Courier New", "Consolas, Cousine, 'JetBrains Mono', monospace", 0.833, 0.3},
      {"Calibri Light", "Calibri, Carlito, 'Segoe UI', Inter, sans-serif", 0.952, 0.269},
      {"Cambria", "Caladea, Cambria, Georgia, serif", 0.95, 0.222},
      {"Caladea", "'Caladea', Tinos, 'Times New Roman', serif", 0.9, 0.25},
      {"Times New Roman", "Tinos, 'Times New Roman', Georgia, serif", 0.933, 0.216},
      {"Helvetica", "Arimo, Arial, Helvetica, sans-serif", 0.938, 0.212},
      {"Aptos", "Aptos, Calibri, Carlito, 'Segoe UI', sans-serif", 0.939, 0.261},
      {"Segoe UI", "'Segoe UI', Carlito, Arimo, 'Segoe UI', Inter, sans-serif", 1.079, 0.251},
      {"Garamond", "'Garamond', Tinos, 'Times New Roman', serif", 0.92, 0.25},
  };
  for (const Case& c : cases) {
    // Compared as exact text, so the order, the quotes and the blanks count. A name may stand
    // twice, as 'Segoe UI' does in its own list.
    EXPECT_EQ(family_list(c.family), c.list) << c.family;
    EXPECT_EQ(font_metrics(c.family).ascent, c.ascent) << c.family;
    EXPECT_EQ(font_metrics(c.family).descent, c.descent) << c.family;
  }
}

TEST(Fonts, ColoursAndDarkShading) {
  // An empty colour and "auto" in capitals give the fallback passed as second argument; a plain
  // hex colour gains the # and one that has it stays as it is.
  EXPECT_EQ(normalize_color("", "#000000"), "#000000");
  EXPECT_EQ(normalize_color("AUTO", "#111111"), "#111111");
  EXPECT_EQ(normalize_color("FF0000", "#000000"), "#FF0000");
  EXPECT_EQ(normalize_color("#00FF00", "#000000"), "#00FF00");
  EXPECT_TRUE(is_dark_color("1F3864"));
  EXPECT_FALSE(is_dark_color("FFFF00"));
  EXPECT_FALSE(is_dark_color("auto"));
}

TEST(NumberText, ShortestTextThatReadsBackToTheSameDouble) {
  struct Case {
    double value;
    const char* json;
  };
  // Whole numbers keep ".0" in the JSON text, except in exponent form. NaN and infinity become
  // null because JSON has no number for them.
  const Case cases[] = {{612.0, "612.0"},
                        {0.5, "0.5"},
                        {14.666666666666666, "14.666666666666666"},
                        {-30.0, "-30.0"},
                        {1e21, "1e+21"},
                        {0.1 + 0.2, "0.30000000000000004"},
                        {std::numeric_limits<double>::quiet_NaN(), "null"},
                        {std::numeric_limits<double>::infinity(), "null"}};
  for (const Case& c : cases) EXPECT_EQ(json_number_text(c.value), c.json);
  EXPECT_EQ(shortest_number(612.0), "612");
  EXPECT_EQ(shortest_number(791.5), "791.5");

  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> any(-5000.0, 5000.0);
  for (int i = 0; i < 20000; ++i) {
    // Even turns take an arbitrary double. Odd turns take one rounded to hundredths and multiplied
    // by 4/3, which often leaves endless decimals: 11 becomes 14.666666666666666.
    const double value = i % 2 == 0 ? any(random) : std::round(any(random) * 100.0) / 100.0 * (4.0 / 3.0);
    const std::string text = json_number_text(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    char longest[40];
    // Seventeen significant digits identify any double, so the shortest text must not be longer
    // than this one; the two extra characters below allow for the ".0" of whole numbers.
    std::snprintf(longest, sizeof longest, "%.17g", value);
    EXPECT_LE(text.size(), std::string(longest).size() + 2) << text;
  }
}

TEST(SipHash, MatchesReferenceValues) {
  // SipHash-1-3 with zero keys, as computed by an independent implementation.
  EXPECT_EQ(siphash13("hello"), 16350172494705860510ULL);
  EXPECT_EQ(siphash13(std::string_view("{\"page_number\":1}\xff")), 11845498288461134027ULL);
  std::string bytes;
  // The bytes 0 to 63 begin with a zero byte, so the length has to come from the string and not
  // from a terminator. They fill eight 8-byte words with nothing left over.
  for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<char>(i));
  EXPECT_EQ(siphash13(bytes), 8493894268803903686ULL);
}

TEST(SipHash, PiecesHashLikeTheirConcatenation) {
  std::string bytes;
  // The cast keeps the low byte: 37 × 7 = 259 becomes 3.
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(i * 7));
  // Cuts that end inside, at and across word boundaries, with empty pieces between.
  for (const std::size_t step : {1u, 3u, 7u, 8u, 9u, 16u, 33u}) {
    SipHash13 hasher;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
      // substr shortens the last piece: a step of 33 cuts the 100 bytes into 33, 33, 33 and 1.
      hasher.update(std::string_view(bytes).substr(at, step));
      hasher.update({});
    }
    EXPECT_EQ(hasher.finish(), siphash13(bytes)) << step;
  }
  // A hasher that was never fed must finish like one that was given an empty text.
  EXPECT_EQ(SipHash13().finish(), siphash13(""));
}

}  // namespace
}  // namespace docx::layout

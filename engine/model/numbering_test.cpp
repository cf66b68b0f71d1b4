/*
 * Feeds small numbering parts and list paragraphs through the body reader and checks the label
 * that comes out, from plain number formatting to counters, overrides, bullets and indents. The
 * helpers build one level definition, one numbered paragraph and a flat list of label texts, so a
 * test reads as a row of paragraphs against a row of expected labels. Order matters in these rows:
 * a label depends on the numbered paragraphs before it in the same read.
 */
#include <gtest/gtest.h>

#include <limits>

#include "model/style_sheet.h"
#include "model/testing/model_fixture.h"

namespace docx {
namespace {

using testing::paragraph;
using testing::paragraph_at;
using testing::read_body;
using testing::run;

// The extra markup goes in ahead of numFmt, which is where the tests put start and rPr. Nothing is
// escaped, so the arguments must already be valid inside XML.
std::string level(int ilvl, std::string_view fmt, std::string_view text, std::string_view extra = "") {
  return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\">" + std::string(extra) + "<w:numFmt w:val=\"" +
         std::string(fmt) + "\"/><w:lvlText w:val=\"" + std::string(text) + "\"/></w:lvl>";
}

std::string item(int num_id, int ilvl = 0) {
  return paragraph(run("x"), "<w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" +
                                 std::to_string(num_id) + "\"/></w:numPr>");
}

std::vector<std::string> labels(const std::vector<BodyElement>& body) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto& label = paragraph_at(body, i).list_label;
    out.push_back(label ? label->text : "<none>");
  }
  return out;
}

// Letters repeat instead of counting in base 26: 53 is (53 - 1) / 26 + 1 = 3 copies of the letter
// at (53 - 1) % 26 = 0, so "aaa". The run stops at 32 letters: 832 = 26 * 32 is still 32 times Z,
// and 833 falls back to digits. Roman numerals cover 1 to 3999, and a format with no rule of its
// own, such as cardinalText, also gives digits.
TEST(ListNumbers, EveryFormat) {
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t n;
    const char* fmt;
    std::string text;
  };
  const Case cases[] = {
      {1, "lowerLetter", "a"},     {26, "upperLetter", "Z"},       {27, "upperLetter", "AA"},
      {53, "lowerLetter", "aaa"},  {0, "lowerLetter", "0"},        {832, "upperLetter", std::string(32, 'Z')},
      {833, "upperLetter", "833"}, {big, "lowerLetter", "9223372036854775807"},
      {4, "lowerRoman", "iv"},     {1994, "upperRoman", "MCMXCIV"}, {3999, "upperRoman", "MMMCMXCIX"},
      {4000, "upperRoman", "4000"}, {0, "lowerRoman", "0"},        {7, "decimalZero", "07"},
      {12, "decimalZero", "12"},   {3, "ordinal", "3º"},           {5, "decimal", "5"},
      {5, "cardinalText", "5"},    {-2, "decimal", "-2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_list_number(c.n, c.fmt), c.text) << c.n << " " << c.fmt;
  }
}

// Lists 1 and 2 share abstract 0 and so one counter: list 2 goes on with "3." after the "2." of
// list 1. List 3 has its own abstract and a start override of 5, hence "V)" and "VI)". When list 1
// returns at level 1 it shows "3.1.", because the step of level 0 to 3 restarted the level below.
// The last two paragraphs get no label: numId 0 turns numbering off and numId 9 is not defined.
TEST(ListLabels, MultiLevelTextSharedCountersAndOverrides) {
  const std::string numbering =
      "<w:abstractNum w:abstractNumId=\"0\">" + level(0, "decimal", "%1.", "<w:start w:val=\"1\"/>") +
      level(1, "decimal", "%1.%2.", "<w:start w:val=\"1\"/>") + "</w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"1\">" + level(0, "upperRoman", "%1)") + "</w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
      "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/></w:num>"
      "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/>"
      "</w:lvlOverride></w:num>";
  const auto body = read_body(item(1) + item(1) + item(1, 1) + item(2) + item(3) + item(3) + item(1, 1) +
                                  paragraph(run("y"), "<w:numPr><w:numId w:val=\"0\"/></w:numPr>") + item(9),
                              "", numbering);
  EXPECT_EQ(labels(body), (std::vector<std::string>{"1.", "2.", "2.1.", "3.", "V)", "VI)", "3.1.", "<none>", "<none>"}));
}

TEST(ListLabels, LevelTextShowsStartOfLevelsNotReachedYet) {
  const std::string numbering =
      "<w:abstractNum w:abstractNumId=\"0\">" + level(0, "lowerLetter", "%1", "<w:start w:val=\"3\"/>") +
      level(1, "decimal", "%1-%2-%3", "<w:start w:val=\"4\"/>") + "</w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
  // The only paragraph sits at level 1, so nothing has counted level 0 before its value is needed.
  // The start of 3 in lowerLetter gives "c".
  const auto body = read_body(item(1, 1), "", numbering);
  // Level 0 never counted: its start in its format; level 2 is not defined: 1 in decimal.
  EXPECT_EQ(labels(body), (std::vector<std::string>{"c-4-1"}));
}

TEST(ListLabels, BulletCharactersByFont) {
  struct Case {
    const char* font;
    const char* text;
    const char* label;
  };
  // The same character can map differently by font: "o" becomes a hollow bullet in Courier New but
  // stays a letter in Arial. Wingdings "z" stands for characters without a closer match, which end
  // up as the plain round bullet.
  const Case cases[] = {
      {"Symbol", "\xEF\x82\xB7", "\xE2\x80\xA2"},           // U+F0B7 → •
      {"Wingdings", "\xEF\x82\xA7", "\xE2\x96\xAA"},        // U+F0A7 → ▪
      {"Wingdings", "\xEF\x83\xBC", "\xE2\x9C\x93"},        // U+F0FC → ✓
      {"Wingdings", "v", "\xE2\x9D\x96"},                   // 0x76 → ❖
      {"Wingdings", "z", "\xE2\x80\xA2"},
      {"Courier New", "o", "\xE2\x97\xA6"},                 // o → ◦
      {"Arial", "o", "o"},
      {"Arial", "\xC2\xB7", "\xE2\x80\xA2"},                // · → •
      {"Arial", "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    const std::string numbering =
        "<w:abstractNum w:abstractNumId=\"0\">" +
        level(0, "bullet", c.text,
              std::string("<w:rPr><w:rFonts w:ascii=\"") + c.font + "\"/><w:color w:val=\"FF0000\"/></w:rPr>") +
        "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
    const auto body = read_body(item(1), "", numbering);
    const auto& label = paragraph_at(body, 0).list_label;
    // Stops the test before the label is dereferenced below. A fatal assertion leaves the whole
    // test body, so the remaining cases do not run either.
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, c.label);
    EXPECT_EQ(label->color, "FF0000");
    // Once a symbol font's character is mapped to ordinary Unicode, the symbol font must not be
    // used to draw it, so the label reports Times New Roman. Other fonts are kept as given.
    const bool symbol_font = std::string_view(c.font) == "Symbol" || std::string_view(c.font) == "Wingdings";
    EXPECT_EQ(label->font_family, symbol_font ? "Times New Roman" : c.font);
  }
}

// A space suffix becomes part of the label text, and the none format still gives a label, only an
// empty one. The third paragraph names no level and counts at level 0, so it gets "2. " although a
// level 1 paragraph came between.
TEST(ListLabels, SuffixNoneFormatAndLevelProperties) {
  const std::string numbering =
      "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/>"
      "<w:suff w:val=\"space\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"none\"/><w:lvlText w:val=\"\"/></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
  const auto body = read_body(item(1) + item(1, 1) +
                                  paragraph(run("x"), "<w:numPr><w:numId w:val=\"1\"/></w:numPr><w:ind w:left=\"300\"/>"),
                              "", numbering);
  EXPECT_EQ(labels(body), (std::vector<std::string>{"1. ", "", "2. "}));
  // Indents go from twentieths of a point to pixels at 15 to one: 720 / 15 = 48, a hanging 360
  // gives -24, and the direct 300 gives 20.
  EXPECT_DOUBLE_EQ(paragraph_at(body, 0).indent_left, 48.0);
  EXPECT_DOUBLE_EQ(paragraph_at(body, 0).indent_first_line, -24.0);
  EXPECT_DOUBLE_EQ(paragraph_at(body, 2).indent_left, 20.0);  // direct formatting wins over the level
}

// The first list starts at the largest 64-bit value, so its second item repeats that value instead
// of wrapping round. The second list starts at the lowest value parse_integer takes and steps up
// by one as usual. Both are far outside the letter range and come out as digits, not as an endless
// row of letters.
TEST(ListLabels, HugeStartsAndOverridesNeverHangOrOverflow) {
  const std::string numbering =
      "<w:abstractNum w:abstractNumId=\"0\">" + level(0, "upperLetter", "%1", "<w:start w:val=\"9223372036854775807\"/>") +
      "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\">" + level(0, "lowerLetter", "%1") +
      "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
      "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\">"
      "<w:startOverride w:val=\"-9223372036854775807\"/></w:lvlOverride></w:num>";
  const auto body = read_body(item(1) + item(1) + item(2) + item(2), "", numbering);
  EXPECT_EQ(labels(body), (std::vector<std::string>{"9223372036854775807", "9223372036854775807",
                                                    "-9223372036854775807", "-9223372036854775806"}));
}

TEST(ListLabels, CountersRestartInEachStory) {
  const std::string numbering = "<w:abstractNum w:abstractNumId=\"0\">" + level(0, "decimal", "%1") +
                                "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
  // The two reads use the same numbering text. The second one starts at "1" again, which shows
  // that no count survives from one read to the next.
  EXPECT_EQ(labels(read_body(item(1) + item(1), "", numbering)), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(labels(read_body(item(1), "", numbering)), (std::vector<std::string>{"1"}));
}

}  // namespace
}  // namespace docx

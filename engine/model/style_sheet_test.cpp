/*
 * Checks how paragraph and run properties, styles, themes and heading rules are read and resolved.
 * Most tests wrap a fragment of markup in a small document through the fixture helpers, read it
 * back and compare the resulting ParagraphInfo and RunInfo. Others call build_style_sheet or
 * load_style_sheet and look at the StyleSheet itself, including its chains and default style ids.
 * Many are tables of cases in which one row pairs a fragment with its expected values, so a new
 * rule usually means a new row.
 */
#include "model/style_sheet.h"

#include <gtest/gtest.h>

#include "model/testing/model_fixture.h"

namespace docx {
namespace {

using testing::paragraph;
using testing::paragraph_at;
using testing::read_body;
using testing::run;

// One row: the content of a pPr and what the paragraph should report. Indents are in px and
// spacing in pt. An empty optional is itself an expectation, namely that the field stays unset.
struct ParaCase {
  const char* ppr;
  double indent_left, indent_first_line, indent_right;
  double space_before, space_after;
  std::optional<double> line_spacing, line_exact, line_at_least;
  const char* align;
};

// Twentieths of a point become px at 15 to one (720 gives 48) and pt at 20 to one (240 gives 12).
// Automatic line spacing counts in 240ths of a line, so 360 gives 1.5, while exact and atLeast are
// lengths: 280 gives 14 pt. A hanging indent comes out as a negative first line, and an unreadable
// left falls back to start.
TEST(ParagraphProperties, FixedReadingRules) {
  const ParaCase cases[] = {
      {"<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>", 0, 0, 0, 0, 0, 1.5, {}, {}, "left"},
      {"<w:spacing w:line=\"280\" w:lineRule=\"exact\"/>", 0, 0, 0, 0, 0, {}, 14.0, {}, "left"},
      {"<w:spacing w:line=\"300\" w:lineRule=\"atLeast\" w:before=\"240\" w:after=\"120\"/>", 0, 0, 0, 12, 6, {}, {},
       15.0, "left"},
      {"<w:ind w:hanging=\"360\" w:left=\"720\"/>", 48, -24, 0, 0, 0, {}, {}, {}, "left"},
      {"<w:ind w:start=\"720\" w:end=\"300\" w:firstLine=\"150\"/>", 48, 10, 20, 0, 0, {}, {}, {}, "left"},
      {"<w:ind w:left=\"abc\" w:start=\"150\"/>", 10, 0, 0, 0, 0, {}, {}, {}, "left"},
      {"<w:jc w:val=\"start\"/>", 0, 0, 0, 0, 0, {}, {}, {}, "left"},
      {"<w:jc w:val=\"end\"/>", 0, 0, 0, 0, 0, {}, {}, {}, "right"},
      {"<w:jc w:val=\"distribute\"/>", 0, 0, 0, 0, 0, {}, {}, {}, "both"},
      {"<w:jc w:val=\"center\"/>", 0, 0, 0, 0, 0, {}, {}, {}, "center"},
      // Tracked older properties are not the paragraph's.
      {"<w:jc w:val=\"center\"/><w:pPrChange><w:pPr><w:jc w:val=\"right\"/></w:pPr></w:pPrChange>", 0, 0, 0, 0, 0, {},
       {}, {}, "center"},
  };
  for (const ParaCase& c : cases) {
    const auto body = read_body(paragraph(run("x"), c.ppr));
    const ParagraphInfo& p = paragraph_at(body, 0);
    // Prints the row's markup with a failure, as all rows share the same assertions.
    SCOPED_TRACE(c.ppr);
    EXPECT_DOUBLE_EQ(p.indent_left, c.indent_left);
    EXPECT_DOUBLE_EQ(p.indent_first_line, c.indent_first_line);
    EXPECT_DOUBLE_EQ(p.indent_right, c.indent_right);
    EXPECT_DOUBLE_EQ(p.space_before, c.space_before);
    EXPECT_DOUBLE_EQ(p.space_after, c.space_after);
    // These compare whole optionals, so a row also fails when a line rule fills a field that
    // belongs to another rule.
    EXPECT_EQ(p.line_spacing, c.line_spacing);
    EXPECT_EQ(p.line_exact, c.line_exact);
    EXPECT_EQ(p.line_at_least, c.line_at_least);
    EXPECT_EQ(p.align, c.align);
  }
}

// A toggle without a value is on, while "off", "false" and "none" turn it off. The unreadable
// outline level must come out as unset, not as zero. Border sides given as start and end land in
// left and right, and the style name "Single" is reported in lower case.
TEST(ParagraphProperties, TogglesAndBorders) {
  const auto body = read_body(paragraph(
      run("x"),
      "<w:keepNext/><w:keepLines w:val=\"off\"/><w:pageBreakBefore w:val=\"1\"/><w:widowControl w:val=\"false\"/>"
      "<w:contextualSpacing w:val=\"none\"/><w:outlineLvl w:val=\"x\"/>"
      "<w:pBdr><w:top w:val=\"Single\" w:sz=\"4\" w:color=\"FF0000\" w:space=\"1\"/><w:start w:val=\"single\" "
      "w:sz=\"200\"/><w:bottom w:val=\"nil\"/><w:end w:val=\"double\"/></w:pBdr>"));
  const ParagraphInfo& p = paragraph_at(body, 0);
  EXPECT_TRUE(p.keep_next);
  EXPECT_FALSE(p.keep_lines);
  EXPECT_TRUE(p.page_break_before);
  EXPECT_FALSE(p.widow_control);
  EXPECT_FALSE(p.contextual_spacing);
  EXPECT_FALSE(p.outline_level);
  // ASSERT stops the test here, as the next line dereferences the optional.
  ASSERT_TRUE(p.borders.top);
  EXPECT_EQ(*p.borders.top, (BorderInfo{"single", "FF0000", 0.75, 1.0}));  // 4 × 0.125 × 1.3333 clamps up
  ASSERT_TRUE(p.borders.left);
  // Sizes are in eighths of a point: 200 is 25 pt or about 33 px, which is cut to the upper limit
  // of 8.
  EXPECT_DOUBLE_EQ(p.borders.left->sz_px, 8.0);
  EXPECT_FALSE(p.borders.bottom);
  ASSERT_TRUE(p.borders.right);
  EXPECT_DOUBLE_EQ(p.borders.right->sz_px, 0.75);  // absent sz: 0.66665, clamped
  EXPECT_EQ(p.borders.right->color, "");
}

// Widow control is the toggle whose unset state resolves to on, so markup has to switch it off
// explicitly.
TEST(ParagraphProperties, UnsetWidowControlIsOn) {
  const auto body = read_body(paragraph(run("x")));
  EXPECT_TRUE(paragraph_at(body, 0).widow_control);
}

// The theme is built to hit the edge cases of its reader: a system colour that carries its hex
// value in lastClr, a lower-case hex value, and an empty typeface ahead of the usable one.
TEST(RunProperties, ColoursFontsAndToggles) {
  const char* theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
      "<a:clrScheme><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
      "<a:accent1><a:srgbClr val=\"aabbcc\"/></a:accent1></a:clrScheme>"
      "<a:fontScheme><a:majorFont><a:latin typeface=\"\"/><a:latin typeface=\"Calibri Light\"/></a:majorFont>"
      "<a:minorFont><a:latin typeface=\"Calibri\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>";
  const StyleSheet sheet = build_style_sheet(std::nullopt, theme, std::nullopt);
  EXPECT_EQ(sheet.theme.colors.at("accent1"), "AABBCC");
  EXPECT_EQ(sheet.theme.colors.at("dk1"), "000000");
  EXPECT_EQ(sheet.theme.major_font, "Calibri Light");
  EXPECT_EQ(sheet.theme.minor_font, "Calibri");

  // Sizes are expected in pt and given in the markup as half points, so sz 23 is 11.5. Rows that
  // set no size or font expect the built-in 12 pt Times New Roman, because this sheet has no
  // styles part.
  struct Case {
    const char* rpr;
    bool bold, italic, underline;
    const char* color;
    std::optional<double> size;
    std::optional<std::string> family;
  };
  // Other rules shown by the rows: "auto" is reported as an empty colour, a theme font beats a
  // plain name in the same rFonts, spaces around a font name are trimmed, and the old properties
  // inside rPrChange are ignored.
  const Case cases[] = {
      {"<w:color w:val=\"auto\"/>", false, false, false, "", 12.0, "Times New Roman"},
      {"<w:color w:val=\"1f3864\"/><w:sz w:val=\"23\"/>", false, false, false, "1F3864", 11.5, "Times New Roman"},
      {"<w:b/><w:i w:val=\"0\"/><w:u w:val=\"none\"/>", true, false, false, "", 12.0, "Times New Roman"},
      {"<w:bCs/><w:iCs/><w:u w:val=\"single\"/><w:szCs w:val=\"30\"/>", true, true, true, "", 15.0, "Times New Roman"},
      // The plain element wins over its complex-script twin.
      {"<w:b w:val=\"0\"/><w:bCs/><w:sz w:val=\"20\"/><w:szCs w:val=\"30\"/>", false, false, false, "", 10.0,
       "Times New Roman"},
      {"<w:rFonts w:asciiTheme=\"majorHAnsi\" w:ascii=\"Arial\"/>", false, false, false, "", 12.0, "Calibri Light"},
      {"<w:rFonts w:hAnsiTheme=\"minorHAnsi\"/>", false, false, false, "", 12.0, "Calibri"},
      {"<w:rFonts w:hAnsi=\"  Georgia \" w:cs=\"Arial\"/>", false, false, false, "", 12.0, "Georgia"},
      {"<w:b/><w:rPrChange><w:rPr><w:i/></w:rPr></w:rPrChange>", true, false, false, "", 12.0, "Times New Roman"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rpr);
    // Reads the story with the sheet built above, so that majorHAnsi and minorHAnsi resolve to
    // this theme's fonts.
    auto story = read_story(testing::document_xml(paragraph(run("x", c.rpr))), sheet);
    ASSERT_TRUE(story);
    const RunInfo& r = paragraph_at(story->elements, 0).runs.at(0);
    EXPECT_EQ(r.bold, c.bold);
    EXPECT_EQ(r.italic, c.italic);
    EXPECT_EQ(r.underline, c.underline);
    EXPECT_EQ(r.color, c.color);
    EXPECT_EQ(r.font_size, c.size);
    EXPECT_EQ(r.font_family, c.family);
  }
}

// A and B are based on each other. S0 to S39 form a line in which each style is based on the next,
// seven more than a chain of 33 can hold when it starts at S0.
TEST(StyleChain, StopsAtCyclesAndAtThirtyThreeStyles) {
  std::string styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:basedOn w:val=\"B\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:basedOn w:val=\"A\"/><w:pPr><w:ind w:left=\"150\"/></w:pPr></w:style>";
  for (int i = 0; i < 40; ++i) {
    styles += "<w:style w:type=\"paragraph\" w:styleId=\"S" + std::to_string(i) + "\">" +
              (i + 1 < 40 ? "<w:basedOn w:val=\"S" + std::to_string(i + 1) + "\"/>" : std::string()) +
              (i == 39 ? "<w:pPr><w:jc w:val=\"right\"/></w:pPr>" : "") + "</w:style>";
  }
  const StyleSheet sheet = build_style_sheet(testing::styles_xml(styles), std::nullopt, std::nullopt);
  EXPECT_EQ(sheet.based_on_chain("A"), (std::vector<std::string>{"A", "B"}));
  const auto long_chain = sheet.based_on_chain("S0");
  ASSERT_EQ(long_chain.size(), kMaxStyleChain);
  // The starting style counts towards the limit, so 33 ids from S0 end at S32.
  EXPECT_EQ(long_chain.back(), "S32");
  // Only the root S39 sets an alignment: S7's chain of 33 reaches it, S6's is cut before.
  EXPECT_EQ(sheet.resolved.at("S7").para.align, "right");
  EXPECT_FALSE(sheet.resolved.at("S6").para.align);
  EXPECT_FALSE(sheet.resolved.at("S0").para.align);
  // The cycle does not stop inheritance: A keeps its own alignment and still takes B's indent of
  // 150, which is 10 px.
  EXPECT_EQ(sheet.resolved.at("A").para.align, "center");
  EXPECT_EQ(sheet.resolved.at("A").para.indent_left, 10.0);
}

// Each expected value comes from a different layer. The defaults give 11 pt, Calibri and 8 pt
// after; Quote adds centring, italics and the colour; Strong makes the first run bold; and direct
// formatting turns italics off and sets 14 pt on the second.
TEST(ParagraphResolution, LayersDefaultsStyleCharacterStyleAndDirectFormatting) {
  const char* styles =
      "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/><w:rFonts w:ascii=\"Calibri\"/></w:rPr></w:rPrDefault>"
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
      "</w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:basedOn w:val=\"Normal\"/><w:pPr><w:jc w:val=\"center\"/>"
      "</w:pPr><w:rPr><w:i/><w:color w:val=\"404040\"/></w:rPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:rPr><w:b/></w:rPr></w:style>";
  const auto body = read_body(
      paragraph(run("Hola ", "<w:rStyle w:val=\"Strong\"/>") + run("mundo", "<w:i w:val=\"0\"/><w:sz w:val=\"28\"/>"),
                "<w:pStyle w:val=\"Quote\"/><w:rPr><w:sz w:val=\"40\"/></w:rPr>") +
          paragraph(run("x")) + paragraph(run("y"), "<w:pStyle w:val=\"Missing\"/><w:spacing w:after=\"0\"/>"),
      styles);
  const ParagraphInfo& quote = paragraph_at(body, 0);
  EXPECT_EQ(quote.style, "Quote");
  EXPECT_EQ(quote.align, "center");
  EXPECT_DOUBLE_EQ(quote.space_after, 8.0);
  // 259/240 has no exact binary form, hence the tolerance.
  EXPECT_NEAR(*quote.line_spacing, 259.0 / 240.0, 1e-12);
  EXPECT_EQ(quote.font_size, 20.0);  // the paragraph mark's size
  EXPECT_EQ(quote.color, "404040");
  EXPECT_EQ(quote.font_family, "Calibri");
  EXPECT_EQ(quote.text, "Hola mundo");
  // The run count is asserted first because the lines below index into the runs.
  ASSERT_EQ(quote.run_count, 2u);
  EXPECT_TRUE(quote.runs[0].bold);
  EXPECT_TRUE(quote.runs[0].italic);
  EXPECT_EQ(quote.runs[0].font_size, 11.0);  // the mark's size does not reach runs
  EXPECT_FALSE(quote.runs[1].bold);
  EXPECT_FALSE(quote.runs[1].italic);
  EXPECT_EQ(quote.runs[1].font_size, 14.0);
  EXPECT_FALSE(quote.bold);  // not every run is bold
  EXPECT_EQ(paragraph_at(body, 1).style, "Normal");
  // An unknown pStyle is reported as written but resolved through the default style.
  EXPECT_EQ(paragraph_at(body, 2).style, "Missing");
  // A direct zero is a set value and must replace the 8 pt from the defaults, not be taken as
  // absent.
  EXPECT_DOUBLE_EQ(paragraph_at(body, 2).space_after, 0.0);
}

// With no styles given, the style name, font and size all come from built-in fallbacks.
TEST(ParagraphResolution, StyleNameWithoutDefaultStyleIsNormal) {
  const auto body = read_body(paragraph(run("x")));
  EXPECT_EQ(paragraph_at(body, 0).style, "Normal");
  EXPECT_EQ(paragraph_at(body, 0).font_family, "Times New Roman");
  EXPECT_EQ(paragraph_at(body, 0).font_size, 12.0);
}

// The first paragraph holds only spaces, so no run can decide and the paragraph mark's bold is
// used.
TEST(ParagraphResolution, BoldOfBlankParagraphComesFromTheMark) {
  const auto body = read_body(paragraph(run("  "), "<w:rPr><w:b/></w:rPr>") + paragraph(run("a", "<w:b/>") + run(" ")));
  EXPECT_TRUE(paragraph_at(body, 0).bold);
  EXPECT_TRUE(paragraph_at(body, 1).bold);  // blank runs do not count
}

// T1 is recognised by its name alone, Encabezado3 by its id since it has no name, and the Plain
// rows by their direct outline level. Level 9 lies outside the heading levels, so it is reported
// as unset and does not make a heading.
TEST(HeadingDetection, ByOutlineLevelOrStyleWords) {
  const char* styles =
      "<w:style w:type=\"paragraph\" w:styleId=\"T1\"><w:name w:val=\"Título 1\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"x\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Plain\"><w:name w:val=\"Cuerpo\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Encabezado3\"/>";
  // The two results are separate: a heading found through words in its style has no level, and
  // only an outline level supplies one.
  struct Case {
    const char* ppr;
    bool heading;
    std::optional<std::uint32_t> level;
  };
  const Case cases[] = {
      {"<w:pStyle w:val=\"T1\"/>", true, {}},
      {"<w:pStyle w:val=\"Heading2\"/>", true, 1u},
      {"<w:pStyle w:val=\"Plain\"/>", false, {}},
      {"<w:pStyle w:val=\"Plain\"/><w:outlineLvl w:val=\"9\"/>", false, {}},
      {"<w:pStyle w:val=\"Plain\"/><w:outlineLvl w:val=\"0\"/>", true, 0u},
      {"<w:pStyle w:val=\"Encabezado3\"/>", true, {}},
      {"<w:pStyle w:val=\"MyTitle\"/>", true, {}},  // unknown id, reported as written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppr);
    const auto body = read_body(paragraph(run("x"), c.ppr), styles);
    EXPECT_EQ(paragraph_at(body, 0).is_heading, c.heading);
    EXPECT_EQ(paragraph_at(body, 0).outline_level, c.level);
  }
}

// The two greys bracket the limit, as a grey's luminance equals its channel value: 80 hex is 128
// and counts as dark, 99 hex is 153 and does not. A leading # is accepted, and text that is not
// six hex digits is reported as not dark.
TEST(DarkColour, LuminanceBelow140) {
  const std::pair<const char*, bool> cases[] = {
      {"1F3864", true}, {"#1F3864", true}, {"FFF2CC", false}, {"808080", true}, {"999999", false},
      {"12345", false}, {"GGGGGG", false}, {"", false},       {"auto", false},
  };
  for (const auto& [color, dark] : cases) EXPECT_EQ(is_dark_color(color), dark) << color;
}

// All three broken inputs must return normally and leave no style behind. The second sheet checks
// that each style type fills its own default slot, that both "true" and "1" set the flag, and that
// "0" does not. Its styles are self-closed, so attributes alone are enough.
TEST(StyleSheet, DefaultsAndUnreadablePartsNeverFail) {
  const StyleSheet broken = build_style_sheet("<w:styles><w:style", "<<<", "not xml");
  EXPECT_TRUE(broken.styles.empty());
  const StyleSheet sheet = build_style_sheet(
      testing::styles_xml("<w:style w:type=\"table\" w:default=\"true\" w:styleId=\"Grid\"/>"
                          "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefChar\"/>"
                          "<w:style w:type=\"paragraph\" w:default=\"0\" w:styleId=\"NotDefault\"/>"),
      std::nullopt, std::nullopt);
  EXPECT_EQ(sheet.default_table_style, "Grid");
  EXPECT_EQ(sheet.default_character_style, "DefChar");
  EXPECT_EQ(sheet.default_paragraph_style, "");
}

// Covers the path through the package, where the theme part is first looked up by name. The colour
// scheme sits directly under the root with a made-up namespace, which works because the reader
// goes by local names.
TEST(StyleSheet, LoadsFromPackageParts) {
  Package package = testing::open_document(
      paragraph(run("x")),
      {{"word/styles.xml", testing::styles_xml("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Body\"/>")},
       {"word/theme/theme1.xml",
        "<a:theme xmlns:a=\"a\"><a:clrScheme><a:accent2><a:srgbClr val=\"123456\"/></a:accent2></a:clrScheme></a:theme>"}});
  const StyleSheet sheet = load_style_sheet(package);
  EXPECT_EQ(sheet.default_paragraph_style, "Body");
  EXPECT_EQ(sheet.theme.colors.at("accent2"), "123456");
}

}  // namespace
}  // namespace docx

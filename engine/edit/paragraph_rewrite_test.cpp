/*
 * Checks the paragraph rewrite and the Enter split by comparing whole XML strings. Each case hands
 * a paragraph body to model_paragraph, which supplies the element, its model reading and a style
 * sheet, so the element and the model passed on describe the same text. Successful results are
 * compared byte for byte and then parsed again on their own, while refusals are compared by
 * message. Because the strings are exact, a change in attribute order, property order or xml:space
 * handling fails here even when the document would look the same.
 */
#include "edit/paragraph_rewrite.h"

#include <gtest/gtest.h>

#include "edit/testing/model_paragraph.h"

namespace docx::edit {
namespace {

using testing::independent_parse_error;
using testing::model_paragraph;

constexpr std::string_view kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Each rewrite's result must read as well-formed XML on its own (namespace declared).
void expect_parses(const std::string& element) {
  std::string wrapped = element;
  // The first space or closing bracket marks the end of the tag name, index 4 in both "<w:p>" and
  // "<w:p w:rsidR=...>", so the declarations become the first attributes. The w14 prefix is
  // declared too because some cases carry w14:paraId, and an undeclared prefix is a namespace
  // error. The insertion is made in a copy, so the compared result stays as it was.
  wrapped.insert(wrapped.find_first_of(" >"), " " + std::string(kW) +
                                                  " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"");
  // An empty error string means the parse succeeded; on failure the element is printed without the
  // added declarations.
  EXPECT_EQ(independent_parse_error(wrapped), "") << element;
}

// Sets bold alone and leaves every other field unset or unchanged, so a case that uses it can only
// differ through that one toggle.
RunFormat format(FormatToggle bold) {
  RunFormat f;
  f.bold = bold;
  return f;
}

// The body is the input paragraph and the expected string is the complete output element, so a
// case also pins the parts that must not change.
struct RewriteCase {
  std::string name;
  std::string body;
  ParagraphRewrite rewrite;
  std::string expected;  // "same": byte-identical
};

// Once something changes the runs are built anew, which is why xml:space appears even around
// untouched text. Replacing range 1 to 3 of "abcd" with "Z" moves the drawing from offset 2 to 1,
// giving "a", the drawing, then "Zd". Range 99 to 1 over "abc" becomes 1 to 3, giving "a-". A size
// of 10.5 points is written as 21 because w:sz counts half points.
TEST(ParagraphRewrite, RewritesTextFormatsAndAlignment) {
  // Ten characters long, which is why the case that sets bold again passes ten formats.
  const std::string hola_bold = "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Hola mundo</w:t></w:r></w:p>";
  const std::vector<RewriteCase> cases = {
      {"inserted words take the formatting before them", hola_bold,
       {TextChange::whole_text(U"Hola gran mundo"), std::nullopt, std::nullopt},
       "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Hola gran mundo</w:t></w:r></w:p>"},
      {"same text is byte-identical", "<w:p w14:paraId=\"1\"><w:r><w:t xml:space=\"preserve\">a </w:t></w:r></w:p>",
       {TextChange::whole_text(U"a "), std::nullopt, "left"}, "same"},
      {"bold set to its current value writes nothing", hola_bold,
       {TextChange::range(0, 0, U""), std::vector<RunFormat>(10, format(FormatToggle::yes)), std::nullopt}, "same"},
      {"bold off on a style-bold run writes val 0",
       "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>ab</w:t></w:r></w:p>",
       {TextChange::whole_text(U"ab"), std::vector<RunFormat>(2, format(FormatToggle::no)), std::nullopt},
       "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:rPr><w:b w:val=\"0\"/></w:rPr>"
       "<w:t xml:space=\"preserve\">ab</w:t></w:r></w:p>"},
      {"runs grouped by format, properties in schema order",
       "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"A\"/><w:u w:val=\"single\"/></w:rPr><w:t>abc</w:t></w:r></w:p>",
       {TextChange::whole_text(U"abc"),
        std::vector<RunFormat>{RunFormat{10.5, "FF0000", std::nullopt, FormatToggle::yes, FormatToggle::yes,
                                         FormatToggle::unchanged},
                               RunFormat{10.5, "FF0000", std::nullopt, FormatToggle::yes, FormatToggle::yes,
                                         FormatToggle::unchanged},
                               RunFormat{}},
        std::nullopt},
       "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"A\"/><w:b/><w:i/><w:color w:val=\"FF0000\"/><w:sz w:val=\"21\"/>"
       "<w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">ab</w:t></w:r><w:r><w:rPr><w:rFonts w:ascii=\"A\"/>"
       "<w:u w:val=\"single\"/></w:rPr><w:t xml:space=\"preserve\">c</w:t></w:r></w:p>"},
      {"tabs and breaks become elements; CR LF is one break", "<w:p><w:r><w:t>x</w:t></w:r></w:p>",
       {TextChange::whole_text(U"x\ty\r\nz\fw"), std::nullopt, std::nullopt},
       "<w:p><w:r><w:t xml:space=\"preserve\">x</w:t><w:tab/><w:t xml:space=\"preserve\">y</w:t><w:br/>"
       "<w:t xml:space=\"preserve\">z</w:t><w:br w:type=\"page\"/><w:t xml:space=\"preserve\">w</w:t></w:r></w:p>"},
      {"alignment goes before rPr and sectPr; old jc removed",
       "<w:p><w:pPr><w:jc w:val=\"left\"/><w:outlineLvl w:val=\"1\"/><w:rPr><w:b/></w:rPr><w:sectPr/></w:pPr>"
       "<w:r><w:t>a</w:t></w:r></w:p>",
       {TextChange::whole_text(U"a"), std::nullopt, "justify"},
       "<w:p><w:pPr><w:jc w:val=\"both\"/><w:outlineLvl w:val=\"1\"/><w:rPr><w:b/></w:rPr><w:sectPr/></w:pPr>"
       "<w:r><w:t xml:space=\"preserve\">a</w:t></w:r></w:p>"},
      {"alignment created with the properties", "<w:p><w:r><w:t>a</w:t></w:r></w:p>",
       {TextChange::whole_text(U"a"), std::nullopt, "end"},
       "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:t xml:space=\"preserve\">a</w:t></w:r></w:p>"},
      {"bookmarks and drawings stay at their offsets; one inside the replaced range goes to its start",
       "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"b\"/><w:r><w:t>ab</w:t><w:drawing><x/></w:drawing><w:t>cd</w:t>"
       "</w:r><w:bookmarkEnd w:id=\"0\"/></w:p>",
       {TextChange::range(1, 3, U"Z"), std::nullopt, std::nullopt},
       "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"b\"/><w:r><w:t xml:space=\"preserve\">a</w:t></w:r>"
       "<w:r><w:drawing><x/></w:drawing></w:r><w:r><w:t xml:space=\"preserve\">Zd</w:t></w:r>"
       "<w:bookmarkEnd w:id=\"0\"/></w:p>"},
      {"revision marks leave rewritten run properties",
       "<w:p><w:r><w:rPr><w:i/><w:rPrChange w:id=\"1\"><w:rPr/></w:rPrChange></w:rPr><w:t>a</w:t></w:r></w:p>",
       {TextChange::whole_text(U"ab"), std::nullopt, std::nullopt},
       "<w:p><w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">ab</w:t></w:r></w:p>"},
      {"out-of-range ends are clamped and ordered", "<w:p><w:r><w:t>abc</w:t></w:r></w:p>",
       {TextChange::range(99, 1, U"-"), std::nullopt, std::nullopt},
       "<w:p><w:r><w:t xml:space=\"preserve\">a-</w:t></w:r></w:p>"},
      {"empty paragraph gets text; markup escaped and forbidden characters dropped", "<w:p/>",
       {TextChange::whole_text(U"<a\u0001&>"), std::nullopt, std::nullopt},
       "<w:p><w:r><w:t xml:space=\"preserve\">&lt;a&amp;&gt;</w:t></w:r></w:p>"},
  };
  for (const RewriteCase& c : cases) {
    // The cases share the same assertions, so the name tells which one failed.
    SCOPED_TRACE(c.name);
    const auto paragraph = model_paragraph(c.body);
    auto result = rewrite_paragraph(paragraph.element, paragraph.info, c.rewrite);
    // Stops the test before a failed result is dereferenced below; the remaining cases then do not
    // run.
    ASSERT_TRUE(result.ok()) << result.message();
    // "same" compares with the very element that was passed in, so a rewrite that changes nothing
    // must not even normalize attributes or spacing.
    EXPECT_EQ(*result, c.expected == "same" ? paragraph.element : c.expected);
    expect_parses(*result);
  }
}

// A refusal is a failed result with a fixed message, so the caller gets no partly changed element.
TEST(ParagraphRewrite, RefusalsLeaveNothingWritten) {
  struct FailCase {
    std::string body;
    ParagraphRewrite rewrite;
    std::string message;
  };
  // Text inside a hyperlink is refused rather than flattened. In the second case five formats fit
  // the old text "abcde" but not the new six-character "abcdef", which shows that the count is
  // checked against the new text.
  const std::vector<FailCase> cases = {
      {"<w:p><w:hyperlink r:id=\"x\"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>",
       {TextChange::whole_text(U"x"), std::nullopt, std::nullopt}, std::string(kUnsupportedContentMessage)},
      {"<w:p><w:r><w:t>abcde</w:t></w:r></w:p>",
       {TextChange::whole_text(U"abcdef"), std::vector<RunFormat>(5), std::nullopt},
       "El número de formatos no coincide con el texto."},
  };
  for (const FailCase& c : cases) {
    const auto paragraph = model_paragraph(c.body);
    auto result = rewrite_paragraph(paragraph.element, paragraph.info, c.rewrite);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), c.message);
  }
  const auto paragraph = model_paragraph("<w:p><w:r><w:t>a</w:t></w:r></w:p>");
  // The model comes from a valid paragraph, so the refusal can only be due to the table element.
  auto not_paragraph = rewrite_paragraph("<w:tbl/>", paragraph.info, {TextChange::whole_text(U""), {}, {}});
  EXPECT_EQ(not_paragraph.message(), kNotAParagraphMessage);
  auto broken = rewrite_paragraph("<w:p><w:r>", paragraph.info, {TextChange::whole_text(U""), {}, {}});
  // Only the prefix is fixed, since the rest is the parser's own wording; rfind from position 0
  // can match only at the very start.
  EXPECT_EQ(broken.message().rfind("XML error: ", 0), 0u) << broken.message();
}

// The offset counts characters, not bytes: 6 is the end of "Título", although its UTF-8 form takes
// 7 bytes.
struct SplitCase {
  std::string name;
  std::string body;
  std::uint32_t offset;
  std::string first;
  std::string second;
};

// Splitting a heading at its end gives the second paragraph the next style, here Normal, and keeps
// the italic in its paragraph mark properties because there is no run left to hold it. A split in
// the middle, at 2 of "abcd", keeps Heading1 on both. A section break belongs to the last
// paragraph of its section, so it must move to the second half or that text would fall into the
// next section. A bookmark that starts exactly at the offset moves too, together with its end.
TEST(ParagraphSplit, SplitsTextMarkupStyleAndSection) {
  const std::vector<SplitCase> cases = {
      {"heading split at its end gives the next style",
       "<w:p w14:paraId=\"1A\" w14:textId=\"2B\" w:rsidR=\"00\"><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"
       "<w:r><w:rPr><w:i/></w:rPr><w:t>Título</w:t></w:r></w:p>",
       6,
       "<w:p w14:paraId=\"1A\" w14:textId=\"2B\" w:rsidR=\"00\"><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"
       "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">Título</w:t></w:r></w:p>",
       "<w:p w:rsidR=\"00\"><w:pPr><w:pStyle w:val=\"Normal\"/><w:rPr><w:i/></w:rPr></w:pPr></w:p>"},
      {"heading split in the middle keeps the style on both",
       "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>abcd</w:t></w:r></w:p>", 2,
       "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t xml:space=\"preserve\">ab</w:t></w:r></w:p>",
       "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t xml:space=\"preserve\">cd</w:t></w:r></w:p>"},
      {"section break moves to the second paragraph; bookmarks are not duplicated",
       "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"1\"/></w:sectPr></w:pPr><w:r><w:t>ab</w:t></w:r>"
       "<w:bookmarkStart w:id=\"1\" w:name=\"x\"/><w:r><w:t>cd</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>",
       2, "<w:p><w:pPr></w:pPr><w:r><w:t xml:space=\"preserve\">ab</w:t></w:r></w:p>",
       "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"1\"/></w:sectPr></w:pPr><w:bookmarkStart w:id=\"1\" w:name=\"x\"/>"
       "<w:r><w:t xml:space=\"preserve\">cd</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>"},
      {"offset past the end is limited", "<w:p><w:r><w:t>ab</w:t></w:r></w:p>", 50,
       "<w:p><w:r><w:t xml:space=\"preserve\">ab</w:t></w:r></w:p>", "<w:p></w:p>"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto paragraph = model_paragraph(c.body);
    // The sheet is needed here, unlike in the rewrite, to look up the style that follows a
    // heading.
    auto split = split_paragraph(paragraph.element, paragraph.info, c.offset, paragraph.sheet);
    ASSERT_TRUE(split.ok()) << split.message();
    EXPECT_EQ(split->first, c.first);
    EXPECT_EQ(split->second, c.second);
    // Each half is parsed alone, so an element opened in one and closed in the other would show
    // up.
    expect_parses(split->first);
    expect_parses(split->second);
  }
}

}  // namespace
}  // namespace docx::edit

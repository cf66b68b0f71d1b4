/*
 * Exercises insert_paragraphs on small packages built in memory, from the JSON list of new
 * paragraphs through to the rewritten parts. The tests look at the outcome from several sides: the
 * returned caret JSON, the paragraph texts, the model read back through ModelCache, and the raw
 * XML of the document, header and style parts. Expected values are mostly exact strings, so a
 * change in key order or attribute order fails here too. Undo is checked alongside, since an
 * insertion has to come off in one step and a refused one must leave no step behind.
 */
#include "edit/new_paragraphs.h"

#include <gtest/gtest.h>

#include "edit/testing/edit_session.h"
#include "edit/text_edit.h"
#include "model/model_types.h"

namespace docx::edit {
namespace {

using testing::EditSession;
using testing::independent_parse_error;
using testing::part;
using testing::plain_paragraph;

// Caret handed in with each insertion of the position test. Undo has to give back this same
// string, so its exact spelling matters, not just its meaning.
const std::string kSelection = R"({"anchor":{"paragraph":0,"offset":0},"focus":{"paragraph":0,"offset":0}})";

// One insertion and its outcome. `result` is compared as text, so its keys must stay in the order
// caret, count, first. Here `first` is the index of the first inserted paragraph, and the caret
// sits at the end of the last one.
struct InsertCase {
  std::string name;
  std::string body;
  std::uint32_t paragraph, offset;
  std::string list;
  std::string result;
  std::vector<std::string> texts;
};

// Offsets decide where the new paragraphs land. In "abcd" at offset 2 the old paragraph becomes
// "ab" and "cd" with X between them, so `first` is 1. At offset 0 the new text takes the old index
// and pushes the paragraph down. In the line feed case "\r\n" counts as one break, which gives
// 3+1+3+1+4 = 12 for the caret.
TEST(InsertParagraphs, EveryInsertionPosition) {
  const std::vector<InsertCase> cases = {
      {"an empty paragraph is filled", "<w:p/>" + plain_paragraph("fin"), 0, 0, R"([{"text":"Hola"}])",
       R"({"caret":{"offset":4,"paragraph":0},"count":1,"first":0})", {"Hola", "fin"}},
      {"offset 0 goes before the paragraph", plain_paragraph("abc"), 0, 0, R"([{"text":"X"}])",
       R"({"caret":{"offset":1,"paragraph":0},"count":1,"first":0})", {"X", "abc"}},
      {"the middle splits the paragraph around it", plain_paragraph("abcd"), 0, 2, R"([{"text":"X"}])",
       R"({"caret":{"offset":1,"paragraph":1},"count":1,"first":1})", {"ab", "X", "cd"}},
      {"the end adds after it", plain_paragraph("ab"), 0, 2, R"([{"text":"X"},{"text":"Y"}])",
       R"({"caret":{"offset":1,"paragraph":2},"count":2,"first":1})", {"ab", "X", "Y"}},
      {"an offset past the end counts as the end", plain_paragraph("ab"), 0, 99, R"([{"text":"X"}])",
       R"({"caret":{"offset":1,"paragraph":1},"count":1,"first":1})", {"ab", "X"}},
      {"line feeds stay line breaks inside one paragraph", plain_paragraph("ab"), 0, 1,
       "[{\"text\":\"uno\\r\\ndos\\ntres\"}]", R"({"caret":{"offset":12,"paragraph":1},"count":1,"first":1})",
       {"a", "uno\ndos\ntres", "b"}},
      {"a page break counts as one character", plain_paragraph("ab"), 0, 2, "[{\"text\":\"a\\fb\"}]",
       R"({"caret":{"offset":3,"paragraph":1},"count":1,"first":1})", {"ab", "a\fb"}},
      {"a table cell paragraph", "<w:tbl><w:tr><w:tc>" + plain_paragraph("celda") + "</w:tc></w:tr></w:tbl>", 0, 5,
       R"([{"text":"nueva"}])", R"({"caret":{"offset":5,"paragraph":1},"count":1,"first":1})", {"celda", "nueva"}},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditSession s(c.body);
    auto result = insert_paragraphs(s.package, s.models, c.paragraph, c.offset, c.list, kSelection);
    // ASSERT leaves the test before the result is dereferenced below, and the scoped trace tells
    // which case stopped it.
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(*result, c.result);
    EXPECT_EQ(s.texts(), c.texts);
    // An empty string means that the parser found nothing wrong with the written part.
    EXPECT_EQ(independent_parse_error(part(s.package, "word/document.xml")), "");
    // A single undo must restore the document part byte for byte and hand back the selection given
    // above. That can_undo is false afterwards shows that the insertion, however many paragraphs
    // it adds, is recorded as one step.
    const auto undone = s.package.undo();
    EXPECT_EQ(undone.result.selection, kSelection);
    EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
    EXPECT_FALSE(s.package.can_undo());
  }
}

// Plain paragraphs go in exactly as the same text typed at the caret would.
TEST(InsertParagraphs, TextGoesInAsTypingWould) {
  // The visible text is "negrita" (7 characters, bold) followed by " y más" (6 characters), 13 in
  // all. The offsets below therefore hit the start, the inside of the bold run, the border between
  // the runs and the end. The section properties and the bookmark are there because a split has to
  // put them on the same side as typing does.
  const std::string body = "<w:p w14:paraId=\"1A2B3C4D\"><w:pPr><w:jc w:val=\"center\"/><w:sectPr/></w:pPr>"
                           "<w:r><w:rPr><w:b/></w:rPr><w:t>negrita</w:t></w:r><w:bookmarkStart w:id=\"0\" "
                           "w:name=\"m\"/><w:r><w:t xml:space=\"preserve\"> y más</w:t></w:r><w:bookmarkEnd "
                           "w:id=\"0\"/></w:p>";
  // Paragraph indices from this base upwards address header and footer paragraphs instead of body
  // ones.
  const std::uint32_t header = HEADER_FOOTER_PARAGRAPH_BASE;
  struct Case {
    std::uint32_t paragraph, offset;
    std::string list;
    std::string typed;  // what the range edit is given at the same caret
  };
  // In the typed text "\n" starts a new paragraph and "\v" is a line break within one, so a line
  // feed inside a JSON text corresponds to "\v". Breaks are needed only towards existing text:
  // after the list at offset 0, on both sides in the middle, before it at offset 13. An empty
  // entry shows up as two breaks in a row.
  const std::vector<Case> cases = {
      {0, 0, R"([{"text":"uno"},{"text":"dos"}])", "uno\ndos\n"},
      {0, 3, R"([{"text":"uno"},{"text":"dos\ntres"}])", "\nuno\ndos\vtres\n"},
      {0, 13, R"([{"text":"uno"},{"text":""},{"text":"dos"}])", "\nuno\n\ndos"},
      {0, 7, R"([{"text":"x"}])", "\nx\n"},
      {header, 4, R"([{"text":""},{"text":"uno"}])", "\n\nuno\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Two sessions start from the same body, one for each way of entering the text, so that their
    // parts can be compared directly.
    EditSession inserted(body), typed(body);
    ASSERT_TRUE(insert_paragraphs(inserted.package, inserted.models, c.paragraph, c.offset, c.list, std::nullopt).ok());
    // Start and end are the same position, which makes this range edit a pure insertion at the
    // caret.
    const TextEdit edit{{c.paragraph, c.offset}, {c.paragraph, c.offset}, c.typed, std::nullopt, false};
    ASSERT_TRUE(edit_text(typed.package, typed.models, typed.typing, edit).ok());
    // Both parts are compared in each case. This also catches an edit that goes to the body when a
    // header index was given, or the reverse.
    EXPECT_EQ(part(inserted.package, "word/document.xml"), part(typed.package, "word/document.xml"));
    EXPECT_EQ(part(inserted.package, "word/header1.xml"), part(typed.package, "word/header1.xml"));
  }
}

// The three entries cover a fully formatted paragraph, an empty one with only an alignment, and
// one with no options. The last must not pick up anything from the two before it.
TEST(InsertParagraphs, FormattingAndAlignmentGoOntoEveryCharacter) {
  EditSession s(plain_paragraph("fin"));
  auto result = insert_paragraphs(
      s.package, s.models, 0, 0,
      R"([{"text":"Título","bold":true,"italic":false,"underline":true,"font_size":10.5,"align":"justify"},)"
      R"({"text":"","align":"center"},{"text":"llano"}])",
      std::nullopt);
  ASSERT_TRUE(result.ok()) << result.message();
  auto model = s.models.read_document(s.package);
  ASSERT_TRUE(model.ok());
  const auto& paragraphs = (*model)->paragraphs;
  // Three inserted paragraphs plus the original "fin". Stopping here on a mismatch keeps the
  // indexing below in range.
  ASSERT_EQ(paragraphs.size(), 4u);
  // WordprocessingML calls justified text "both", and the model reports the stored value, not the
  // word used in the JSON.
  EXPECT_EQ(paragraphs[0]->align, "both");
  ASSERT_EQ(paragraphs[0]->runs.size(), 1u);
  EXPECT_TRUE(paragraphs[0]->runs[0].bold);
  EXPECT_FALSE(paragraphs[0]->runs[0].italic);
  EXPECT_TRUE(paragraphs[0]->runs[0].underline);
  EXPECT_EQ(paragraphs[0]->runs[0].font_size, 10.5);
  EXPECT_EQ(paragraphs[1]->align, "center");
  // No alignment was given for this entry, and the model reads that as "left".
  EXPECT_EQ(paragraphs[2]->align, "left");
  EXPECT_FALSE(paragraphs[2]->runs.at(0).bold);
  const std::string document = part(s.package, "word/document.xml");
  // w:sz counts half points, so 10.5 points must be written as 21. Fractional sizes survive only
  // in steps of a half.
  EXPECT_NE(document.find("<w:sz w:val=\"21\"/>"), std::string::npos) << document;
}

// A package whose style part is given (none when empty).
Package package_with_styles(std::string_view body, const std::optional<std::string>& styles) {
  std::map<std::string, std::string> parts = {{"word/document.xml", testing::document_xml(body)}};
  if (styles) parts.emplace("word/styles.xml", *styles);
  return testing::make_package(parts);
}

// A style sheet that has the default paragraph style Normal plus the given definitions. With an
// empty argument it is a valid sheet that has no heading style.
std::string styles_with(std::string_view definitions) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>" +
         std::string(definitions) + "</w:styles>";
}

// A requested style may be matched by its name, be matched by its identifier, or be absent and
// have to be defined. The first case asks for Heading1 and must write Titulo1, because paragraphs
// refer to styles by identifier while the match was made on the name "Heading 1".
TEST(InsertParagraphs, HeadingStylesAreFoundOrCreated) {
  struct StyleCase {
    std::string name;
    std::string style;
    std::optional<std::string> styles;
    std::string expected_id;
    bool adds_definition;
  };
  const std::vector<StyleCase> cases = {
      {"a style named Heading 1 under another identifier", "Heading1",
       styles_with("<w:style w:type=\"paragraph\" w:styleId=\"Titulo1\"><w:name w:val=\"Heading 1\"/>"
                   "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"),
       "Titulo1", false},
      {"the identifier itself", "Title",
       styles_with("<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Mi título\"/></w:style>"),
       "Title", false},
      {"a missing style is defined", "Heading2", styles_with(""), "Heading2", true},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Package package = package_with_styles(plain_paragraph("fin"), c.styles);
    // The cache gets the sheet of this very package, since the heading checks below depend on its
    // styles.
    ModelCache models(load_style_sheet(package));
    // The raw string ends right after the opening quote of the style value, so the style name and
    // the closing "}] are appended to complete the JSON.
    auto result = insert_paragraphs(package, models, 0, 0, R"([{"text":"Capítulo","style":")" + c.style + "\"}]",
                                    std::nullopt);
    ASSERT_TRUE(result.ok()) << result.message();
    const std::string document = part(package, "word/document.xml");
    EXPECT_NE(document.find("<w:pStyle w:val=\"" + c.expected_id + "\"/>"), std::string::npos) << document;
    const std::string styles = part(package, "word/styles.xml");
    // When a usable style exists the style part must stay identical to the text it was built from;
    // it may differ only where a definition had to be added.
    EXPECT_EQ(styles != *c.styles, c.adds_definition);
    EXPECT_EQ(independent_parse_error(styles), "");
    auto model = models.read_document(package);
    ASSERT_TRUE(model.ok());
    // This holds for the Title case as well, whose definition has no outline level and a different
    // display name.
    EXPECT_TRUE((*model)->paragraphs[0]->is_heading);
    if (c.adds_definition) {
      // Outline levels count from zero, so Heading2 has level 1.
      EXPECT_EQ((*model)->paragraphs[0]->outline_level, 1u);
      // Undo puts the style part back and the sheet is read again.
      package.undo();
      models.reload_styles(package);
      EXPECT_EQ(part(package, "word/styles.xml"), *c.styles);
    }
  }
}

// The existing paragraph is a heading twice over, through its style and through an outline level
// of its own. Neither may pass to a paragraph added after it. Offset 8 is the end of "Capítulo"
// because offsets count characters, not UTF-8 bytes, of which the word has nine.
TEST(InsertParagraphs, TextAfterAHeadingIsPlain) {
  EditSession s(plain_paragraph("Capítulo", "<w:pPr><w:pStyle w:val=\"Heading1\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"));
  auto result = insert_paragraphs(s.package, s.models, 0, 8, R"([{"text":"cuerpo"}])", std::nullopt);
  ASSERT_TRUE(result.ok()) << result.message();
  auto model = s.models.read_document(s.package);
  ASSERT_TRUE(model.ok());
  ASSERT_EQ((*model)->paragraphs.size(), 2u);
  EXPECT_TRUE((*model)->paragraphs[0]->is_heading);
  EXPECT_FALSE((*model)->paragraphs[1]->is_heading);
  EXPECT_FALSE((*model)->paragraphs[1]->outline_level.has_value());
}

// Each case must fail with its own message and leave the package as it was. The last one uses a
// header index: plain text is accepted there, as the header test below shows, but a heading style
// is refused with the message for a missing paragraph. 33554432 is the value of
// HEADER_FOOTER_PARAGRAPH_BASE.
TEST(InsertParagraphs, RefusalsChangeNothing) {
  struct FailCase {
    std::optional<std::string> styles;
    std::uint32_t paragraph;
    std::string list;
    std::string message;
  };
  const std::string sheet = styles_with("");
  const std::vector<FailCase> cases = {
      {sheet, 0, "[]", "No hay párrafos para insertar."},
      {sheet, 0, R"([{"bold":true}])", "JSON deserialization error: missing field `text` at line 1 column 14"},
      {sheet, 0, R"({"text":"x"})", "JSON deserialization error: invalid type: map, expected a sequence at line 1 column 1"},
      {sheet, 7, R"([{"text":"x"}])", "No existe el párrafo 7."},
      {sheet, 0, R"([{"text":"x","style":"Heading4"}])",
       "Estilo no válido: Heading4. Usa Title, Heading1, Heading2 o Heading3."},
      {std::nullopt, 0, R"([{"text":"x","style":"Title"}])",
       "El documento no tiene hoja de estilos; no se pueden crear títulos."},
      {"<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>", 0,
       R"([{"text":"x","style":"Title"}])", "La hoja de estilos del documento no es válida."},
      {sheet, HEADER_FOOTER_PARAGRAPH_BASE, R"([{"text":"x","style":"Title"}])", "No existe el párrafo 33554432."},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.message);
    // A header part is included so that the case with a header index does not fail merely because
    // the package has no header.
    std::map<std::string, std::string> parts = {{"word/document.xml", testing::document_xml(plain_paragraph("a"))},
                                                {"word/header1.xml", testing::header_xml(plain_paragraph("h"))}};
    if (c.styles) parts.emplace("word/styles.xml", *c.styles);
    Package package = testing::make_package(parts);
    ModelCache models(load_style_sheet(package));
    const std::string before = part(package, "word/document.xml");
    auto result = insert_paragraphs(package, models, c.paragraph, 0, c.list, std::nullopt);
    ASSERT_FALSE(result.ok());
    // Only the beginning of the message is compared, so text that follows the expected part does
    // not fail the case.
    EXPECT_EQ(result.message().substr(0, c.message.size()), c.message);
    EXPECT_EQ(part(package, "word/document.xml"), before);
    // A refused insertion must not leave an empty undo step behind, or the user's next undo would
    // appear to do nothing.
    EXPECT_FALSE(package.can_undo());
  }
}

// Insertion works in a header part just as in the body. The new paragraph gets the base index plus
// one, 33554433, because it follows the first header paragraph, and the caret offset 5 is the
// character count of "línea".
TEST(InsertParagraphs, HeaderParagraphsTakeTextAndFormatting) {
  EditSession s(plain_paragraph("cuerpo"));
  auto result = insert_paragraphs(s.package, s.models, HEADER_FOOTER_PARAGRAPH_BASE, 8,
                                  R"([{"text":"línea","bold":true}])", std::nullopt);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, R"({"caret":{"offset":5,"paragraph":33554433},"count":1,"first":33554433})");
  const std::string header = part(s.package, "word/header1.xml");
  EXPECT_NE(header.find("<w:b/>"), std::string::npos) << header;
  EXPECT_NE(header.find("línea"), std::string::npos);
}

}  // namespace
}  // namespace docx::edit

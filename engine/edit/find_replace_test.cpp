/*
 * Checks both replacement calls on small in-memory packages, comparing the written XML and the
 * result JSON exactly where the precise bytes matter. The helpers build minimal runs and
 * paragraphs, each test makes its own package, and parts are read back after the call. Failure
 * tests also check that nothing is left to undo, and the table test undoes successful edits to get
 * the original part back.
 */
#include "edit/find_replace.h"

#include <gtest/gtest.h>

#include "edit/testing/docx_fixture.h"

namespace docx::edit {
namespace {

using testing::document_xml;
using testing::independent_parse_error;
using testing::make_package;
using testing::part;

// The text goes in unescaped, so callers must pass valid XML character data. The text element has
// no xml:space, which makes a rewritten node recognisable by the attribute it gains.
std::string run(std::string_view text, std::string_view props = "") {
  return "<w:r>" + std::string(props) + "<w:t>" + std::string(text) + "</w:t></w:r>";
}

std::string paragraph(std::string_view runs) { return "<w:p>" + std::string(runs) + "</w:p>"; }

// One call and its outcome. `body` and `expected_body` are only the body's content; document_xml
// wraps both alike before they are compared.
struct ReplaceCase {
  std::string name;
  std::string body;
  std::string search;
  std::string replacement;
  bool match_case;
  bool regular_expression;
  std::uint64_t count;
  std::string expected_body;  // empty: the part is not written
};

TEST(FindAndReplace, ReplacesInTextGroupsByTheCallsRules) {
  // In the case split over runs, "Hola mundo" covers offsets 0 to 10 of three nodes. The match
  // begins in the first, so that one receives "Adiós" and keeps its bold, while the other two stay
  // as empty elements. The case with an equal value expects no xml:space, because its node never
  // counts as changed although the part is reported.
  const std::vector<ReplaceCase> cases = {
      {"case off matches both cases", paragraph(run("a A")), "a", "o", false, false, 2,
       paragraph("<w:r><w:t xml:space=\"preserve\">o o</w:t></w:r>")},
      {"literal dot", paragraph(run("axb a.b")), "a.b", "-", true, false, 1,
       paragraph("<w:r><w:t xml:space=\"preserve\">axb -</w:t></w:r>")},
      {"group reference in regex mode", paragraph(run("uno dos")), "(\\w+) (\\w+)", "$2 $1", true, true, 1,
       paragraph("<w:r><w:t xml:space=\"preserve\">dos uno</w:t></w:r>")},
      {"dollar kept in literal mode", paragraph(run("x")), "x", "$1", true, false, 1,
       paragraph("<w:r><w:t xml:space=\"preserve\">$1</w:t></w:r>")},
      {"same value still counts and rewrites", paragraph(run("abc")), "b", "b", true, false, 1,
       paragraph(run("abc"))},
      {"no match writes nothing", paragraph(run("abc")), "z", "y", true, false, 0, ""},
      {"split over runs goes to the first run", paragraph(run("Ho", "<w:rPr><w:b/></w:rPr>") + run("la mu") + run("ndo")),
       "hola mundo", "Adiós", false, false, 1,
       paragraph("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Adiós</w:t></w:r>"
                 "<w:r><w:t xml:space=\"preserve\"></w:t></w:r><w:r><w:t xml:space=\"preserve\"></w:t></w:r>")},
      {"tab separates texts", paragraph(run("ab") + "<w:r><w:tab/></w:r>" + run("cd")), "bc", "X", true, false, 0, ""},
      {"paragraphs separate texts", paragraph(run("ab")) + paragraph(run("cd")), "bc", "X", true, false, 0, ""},
      {"existing xml:space kept", paragraph("<w:r><w:t xml:space=\"default\">a&amp;b</w:t></w:r>"), "&", "<&>", true,
       false, 1, paragraph("<w:r><w:t xml:space=\"default\">a&lt;&amp;&gt;b</w:t></w:r>")},
      {"forbidden characters dropped", paragraph(run("ab")), "b", std::string("c\x01" "d", 3), true, false, 1,
       paragraph("<w:r><w:t xml:space=\"preserve\">acd</w:t></w:r>")},
      {"unicode case folding", paragraph(run("ÁRBOL árbol")), "árbol", "pino", false, false, 2,
       paragraph("<w:r><w:t xml:space=\"preserve\">pino pino</w:t></w:r>")},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = document_xml(c.body);
    Package package = make_package({{"word/document.xml", original}});
    auto result = find_and_replace(package, c.search, c.replacement, c.match_case, c.regular_expression);
    ASSERT_TRUE(result.ok()) << result.message();
    // A replacement that changes no text still lists the part, so the expected list depends on
    // whether there was a match, not on whether the bytes differ.
    const std::string files = c.expected_body.empty() ? "[]" : "[\"word/document.xml\"]";
    EXPECT_EQ(*result, "{\"occurrences_replaced\":" + std::to_string(c.count) + ",\"affected_files\":" + files +
                           ",\"message\":\"Se reemplazaron exitosamente " + std::to_string(c.count) +
                           " coincidencias.\"}");
    const std::string written = part(package, "word/document.xml");
    EXPECT_EQ(written, c.expected_body.empty() ? original : document_xml(c.expected_body));
    EXPECT_EQ(independent_parse_error(written), "");
    // Cases without a match may leave no step to undo, so the undo check runs only where one
    // exists.
    if (package.can_undo()) {
      package.undo();
      EXPECT_EQ(part(package, "word/document.xml"), original);
    }
  }
}

// The same box sits in the Choice and in the Fallback. Its paragraph and content tags keep the two
// copies in separate groups, and only the group outside the fallback adds to the count.
TEST(FindAndReplace, TextBoxStoredTwiceCountsOnceAndChangesBoth) {
  const std::string box = "<w:txbxContent>" + paragraph(run("clave")) + "</w:txbxContent>";
  const std::string body = paragraph("<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>" + box +
                                     "</w:drawing></mc:Choice><mc:Fallback><w:pict>" + box +
                                     "</w:pict></mc:Fallback></mc:AlternateContent></w:r>");
  Package package = make_package({{"word/document.xml", document_xml(body)}});
  auto result = find_and_replace(package, "clave", "valor", true, false);
  ASSERT_TRUE(result.ok()) << result.message();
  // The comma after the 1 keeps a count such as 10 from passing.
  EXPECT_NE(result->find("\"occurrences_replaced\":1,"), std::string::npos) << *result;
  const std::string written = part(package, "word/document.xml");
  EXPECT_EQ(written.find("clave"), std::string::npos);
  // The first and last positions differ only when the new text occurs at least twice, once for
  // each copy.
  EXPECT_NE(written.find("valor"), written.rfind("valor"));
}

// Byte order puts the capital "F" before the lower-case "d" and "h", so the footer comes first.
// The docProps part holds a matching text element and must stay untouched, since its name does not
// start with "word/".
TEST(FindAndReplace, PartsInByteOrderAndOnlyWordXmlParts) {
  Package package = make_package({{"word/document.xml", document_xml(paragraph(run("x")))},
                                  {"word/header1.xml", document_xml(paragraph(run("x")), "w:hdr", "w:p")},
                                  {"word/Footer.xml", document_xml(paragraph(run("x")), "w:ftr", "w:p")},
                                  {"docProps/core.xml", "<a><w:t xmlns:w=\"u\">x</w:t></a>"}});
  auto result = find_and_replace(package, "x", "y", true, false);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_NE(result->find(R"("affected_files":["word/Footer.xml","word/document.xml","word/header1.xml"])"),
            std::string::npos)
      << *result;
  EXPECT_EQ(part(package, "docProps/core.xml"), "<a><w:t xmlns:w=\"u\">x</w:t></a>");
}

// The three cases fail at different points: before a pattern is built, while it is compiled, and
// while a part is read after another has been written.
TEST(FindAndReplace, FailuresLeaveThePackageAndHistoryUnchanged) {
  struct FailCase {
    std::string search;
    bool regular_expression;
    std::string message_start;
  };
  const std::vector<FailCase> cases = {
      {"", false, "El término de búsqueda no puede estar vacío."},
      {"(abc", true, "Expresión regular inválida: missing closing parenthesis"},
      {"x", false, "XML error: "},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.search);
    // The broken styles part sorts after the document, which is written first.
    Package package = make_package({{"word/document.xml", document_xml(paragraph(run("x")))},
                                    {"word/styles.xml", "<w:styles><w:t>x</w:styles>"}});
    auto result = find_and_replace(package, c.search, "y", true, c.regular_expression);
    ASSERT_FALSE(result.ok());
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix
    // and leaves the rest of the reader's or compiler's message open.
    EXPECT_EQ(result.message().rfind(c.message_start, 0), 0u) << result.message();
    // In the last case the document already held "y" when the styles part failed, so finding "x"
    // here shows that the write was rolled back.
    EXPECT_EQ(part(package, "word/document.xml"), document_xml(paragraph(run("x"))));
    EXPECT_FALSE(package.can_undo());
  }
}

// The first key is trimmed and matches across three runs, giving "Cliente: Ana {x}" in the first.
// The blank key is skipped. The last key then finds two "{x}", one from the inserted value and one
// from the original text, for a total of 1 + 2 = 3. The unknown "extra" field is ignored.
TEST(BatchReplace, ReplacesTrimmedKeysInOrderEvenAcrossRuns) {
  const std::string body = paragraph(run("Cliente: {{NOM", "<w:rPr><w:i/></w:rPr>") + run("BRE_CLI") + run("ENTE}} y {x}"));
  Package package = make_package({{"word/document.xml", document_xml(body)}});
  auto result = batch_replace(
      package, R"([{"key":" {{NOMBRE_CLIENTE}} ","value":"Ana {x}","extra":1},{"key":"  ","value":"z"},{"key":"{x}","value":"B"}])");
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result,
            R"({"occurrences_replaced":3,"affected_files":["word/document.xml"],)"
            R"("message":"Reemplazo por lotes completado: 3 variables reemplazadas."})");
  // The middle run held only part of the key and ends up empty, while " y " stays in the third run
  // because unmatched text never moves between nodes.
  EXPECT_EQ(part(package, "word/document.xml"),
            document_xml(paragraph("<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">Cliente: Ana B</w:t></w:r>"
                                   "<w:r><w:t xml:space=\"preserve\"></w:t></w:r>"
                                   "<w:r><w:t xml:space=\"preserve\"> y B</w:t></w:r>")));
}

TEST(BatchReplace, BadJsonFailsBeforeAnyChange) {
  // Each input stops at a different check: not an array, a missing value, a key that is not a
  // string, JSON cut short, and an item that is not an object.
  for (const char* input : {"{}", R"([{"key":"a"}])", R"([{"key":1,"value":"b"}])", "[", R"(["a"])"}) {
    SCOPED_TRACE(input);
    Package package = make_package({{"word/document.xml", document_xml(paragraph(run("a")))}});
    auto result = batch_replace(package, input);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message().rfind("JSON inválido para batch replace: ", 0), 0u) << result.message();
    EXPECT_FALSE(package.can_undo());
  }
  // An empty list is valid input: with no replacers nothing matches, so the call succeeds with a
  // count of zero and no parts.
  Package package = make_package({{"word/document.xml", document_xml(paragraph(run("a")))}});
  auto empty = batch_replace(package, "[]");
  ASSERT_TRUE(empty.ok());
  EXPECT_NE(empty->find("\"occurrences_replaced\":0,\"affected_files\":[]"), std::string::npos);
}

}  // namespace
}  // namespace docx::edit

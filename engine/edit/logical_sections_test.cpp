/*
 * Runs the section operations on small documents built from XML strings and checks the returned
 * JSON or message together with the stored document text. The helpers number paragraphs p0, p1 and
 * so on, so a text usually tells its index in the body. Refused edits are compared with the
 * original document, while successful ones are mostly followed by a new listing, a parse check or
 * undo and redo. Expected messages are spelled out in full, so a change of wording in the code
 * must be made here too.
 */
#include "edit/logical_sections.h"

#include <gtest/gtest.h>

#include "edit/testing/edit_session.h"

namespace docx::edit {
namespace {

using testing::EditSession;
using testing::independent_parse_error;
using testing::part;
using testing::plain_paragraph;

// The upper end is left out: numbered(0, 5) gives p0 to p4.
std::string numbered(int from, int to) {
  std::string body;
  for (int i = from; i < to; ++i) body += plain_paragraph("p" + std::to_string(i));
  return body;
}

// A table whose cells hold the paragraphs p<from> … p<to - 1>, one cell per row.
std::string table_of(int from, int to) {
  std::string rows;
  for (int i = from; i < to; ++i) rows += "<w:tr><w:tc>" + plain_paragraph("p" + std::to_string(i)) + "</w:tc></w:tr>";
  return "<w:tbl>" + rows + "</w:tbl>";
}

// The tag is used as given, so the same helper builds a section from section:a and an ordinary
// control from otra. The extra XML goes into the properties after the tag, where the tests put an
// id or a lock.
std::string control(std::string_view tag, std::string_view content, std::string_view extra = "") {
  return "<w:sdt><w:sdtPr><w:tag w:val=\"" + std::string(tag) + "\"/>" + std::string(extra) +
         "</w:sdtPr><w:sdtContent>" + std::string(content) + "</w:sdtContent></w:sdt>";
}

TEST(LogicalSections, KeysFollowTheKeyRule) {
  // The last key is exactly at the limit of 64, and the refused list below has the same key with
  // 65.
  for (const std::string& key : std::vector<std::string>{"introduccion", "1.a-b_c", "введение", "章节", std::string(64, 'k')}) {
    EXPECT_TRUE(is_valid_section_key(key)) << key;
  }
  // The keys -abc and _a use characters that are allowed, but not in first place.
  for (const std::string& key : std::vector<std::string>{"", "-abc", "a b", "_a", "a/b", std::string(65, 'k')}) {
    EXPECT_FALSE(is_valid_section_key(key)) << key;
  }
}

TEST(LogicalSections, DefinedSectionsAreListedWithNesting) {
  EditSession s(numbered(0, 5));
  const std::string selection = R"({"anchor":{"paragraph":1,"offset":0},"focus":{"paragraph":1,"offset":0}})";
  // The ends are given backwards and the title has spaces around it; the answer shows 0 to 3 and
  // the trimmed title.
  auto outer = define_section(s.package, "externa", 3, 0, std::string_view("  Parte uno "), true, selection);
  ASSERT_TRUE(outer.ok()) << outer.message();
  EXPECT_EQ(*outer, R"({"key":"externa","title":"Parte uno","first":0,"last":3,"depth":0,"parent":null,"locked":true})");
  // The blank title falls back to the key. The range 1–2 lies inside the first section, so the new
  // one is reported at depth 1 with externa as its parent.
  auto inner = define_section(s.package, "interna", 1, 2, std::string_view("  "), false, std::nullopt);
  ASSERT_TRUE(inner.ok()) << inner.message();
  EXPECT_EQ(*inner, R"({"key":"interna","title":"interna","first":1,"last":2,"depth":1,"parent":"externa","locked":false})");
  auto listed = sections_json(s.package);
  ASSERT_TRUE(listed.ok());
  // The outer section's entry is unchanged by the inner definition, since wrapping paragraphs in a
  // control does not renumber them.
  EXPECT_EQ(*listed, "[" + *outer + "," + *inner + "]");
  const std::string document = part(s.package, "word/document.xml");
  EXPECT_EQ(independent_parse_error(document), "");
  EXPECT_NE(document.find("<w:lock w:val=\"sdtLocked\"/>"), std::string::npos);
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"p0", "p1", "p2", "p3", "p4"}));
  // Undo of the first definition restores the document bytes and both selections.
  s.package.undo();
  // The second undo, which takes back the first definition; the one before it removed the inner
  // section, which was defined without a selection.
  const auto first = s.package.undo();
  EXPECT_EQ(first.result.selection, selection);
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
  const auto redone = s.package.redo();
  EXPECT_EQ(redone.result.selection, selection);
}

std::string control_id_of(const std::string& document) {
  // 13 is the length of the searched text, so at points to the first digit. The document must
  // contain an id, and the first one in it is returned.
  const std::size_t at = document.find("<w:id w:val=\"") + 13;
  return document.substr(at, document.find('"', at) - at);
}

TEST(LogicalSections, ControlIdsStayUnique) {
  // This session only serves to learn which id the key gets when no other is in use.
  EditSession first(numbered(0, 2));
  ASSERT_TRUE(define_section(first.package, "clave", 0, 0, std::nullopt, false, std::nullopt).ok());
  const std::string id = control_id_of(part(first.package, "word/document.xml"));
  const std::uint64_t value = std::stoull(id);
  EXPECT_GE(value, 1u);
  EXPECT_LE(value, 1'073'741'823u);
  // A part that already uses that id (and the next) gets the one after.
  const std::string taken = control("otra", plain_paragraph("x"), "<w:id w:val=\"" + id + "\"/>") +
                            control("otra2", plain_paragraph("y"), "<w:id w:val=\"" + std::to_string(value % 1'073'741'823 + 1) + "\"/>");
  // The two controls hold paragraphs 0 and 1, so the plain paragraph after them is number 2, the
  // one wrapped below.
  EditSession second(taken + numbered(0, 1));
  ASSERT_TRUE(define_section(second.package, "clave", 2, 2, std::nullopt, false, std::nullopt).ok());
  const std::string document = part(second.package, "word/document.xml");
  const std::size_t section = document.find("section:clave");
  // Searches from the new section's tag, because the ids of the two earlier controls come first in
  // the document and define_section writes the id after the tag.
  const std::size_t at = document.find("<w:id w:val=\"", section) + 13;
  // Two steps on from the first id. The modulo follows the wrap at the top of the range: from
  // 1'073'741'823 the next ids are 1 and then 2.
  EXPECT_EQ(document.substr(at, document.find('"', at) - at), std::to_string((value + 1) % 1'073'741'823 + 1));
}

TEST(LogicalSections, TablesAreWrappedWholeOrRefused) {
  // Paragraphs 0 to 4 are plain, 5 to 9 sit one per table row, and 10 follows the table.
  const std::string body = numbered(0, 5) + table_of(5, 10) + plain_paragraph("p10");
  {
    EditSession s(body);
    auto wrapped = define_section(s.package, "tabla", 5, 9, std::nullopt, false, std::nullopt);
    ASSERT_TRUE(wrapped.ok()) << wrapped.message();
    EXPECT_EQ(*wrapped, R"({"key":"tabla","title":"tabla","first":5,"last":9,"depth":0,"parent":null,"locked":false})");
    // The control stands around the table itself, not inside its first cell, although the range
    // was given by cell paragraphs.
    EXPECT_NE(part(s.package, "word/document.xml").find("<w:sdtContent><w:tbl>"), std::string::npos);
  }
  struct FailCase {
    std::uint32_t first, last;
    std::string message;
  };
  // One range ends inside the table, one starts inside it after its first paragraph, and one goes
  // past paragraph 10, the last in the body.
  const std::vector<FailCase> cases = {
      {3, 7, "El párrafo 7 está dentro de una tabla: la sección debe terminar en el último párrafo de la tabla (9) o "
             "fuera de ella."},
      {6, 10, "El párrafo 6 está dentro de una tabla: la sección debe terminar en el último párrafo de la tabla (9) o "
              "fuera de ella."},
      {2, 11, "El rango 2–11 no existe en el documento."},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.message);
    EditSession s(body);
    auto result = define_section(s.package, "x", c.first, c.last, std::nullopt, false, std::nullopt);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), c.message);
    EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
  }
}

TEST(LogicalSections, DefinitionRefusals) {
  const std::string section_break = "<w:pPr><w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr></w:pPr>";
  struct FailCase {
    std::string body;
    std::string key;
    std::uint32_t first, last;
    std::string message;
  };
  // In the third case the range takes p0 and the first of the two paragraphs in the control, which
  // cuts the control open. In the fourth the break is in the properties of the first paragraph.
  const std::vector<FailCase> cases = {
      {numbered(0, 3), "-mal", 0, 1,
       "Clave de sección no válida: «-mal». Usa hasta 64 letras, dígitos, «-», «_» o «.», empezando por letra o dígito "
       "(p. ej. «introduccion»)."},
      {control("section:uno", numbered(0, 2)), "uno", 0, 1, "Ya existe una sección con la clave «uno»."},
      {numbered(0, 1) + control("section:otra", numbered(1, 3)), "x", 0, 1,
       "El rango corta otra sección o un control de contenido; amplíalo para incluirlos completos o redúcelo para "
       "quedar dentro."},
      {plain_paragraph("a", section_break) + plain_paragraph("b"), "x", 0, 1,
       "El rango incluye un salto de sección de Word; una sección lógica no puede contenerlo."},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.message);
    EditSession s(c.body);
    auto result = define_section(s.package, c.key, c.first, c.last, std::nullopt, false, std::nullopt);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), c.message);
    EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
    // The session has made no other edit, so anything to undo could only come from the refused
    // call.
    EXPECT_FALSE(s.package.can_undo());
  }
}

TEST(LogicalSections, ReplacingKeepsTheHeadingWhenAsked) {
  const std::string heading = plain_paragraph("Capítulo", "<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>");
  const std::string body = plain_paragraph("antes") + control("section:cap", heading + numbered(0, 2)) +
                           plain_paragraph("después");
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    EditSession s(body);
    auto result = replace_section(s.package, s.models, "cap", R"([{"text":"nuevo"}])", keep, std::nullopt);
    ASSERT_TRUE(result.ok()) << result.message();
    // The text antes is paragraph 0 and the heading paragraph 1, so the new text lands at 2 behind
    // a kept heading and at 1 otherwise. The caret offset 5 is the length of nuevo.
    const std::uint32_t first = keep ? 2 : 1;
    EXPECT_EQ(*result, R"({"caret":{"offset":5,"paragraph":)" + std::to_string(first) + R"(},"count":1,"first":)" +
                           std::to_string(first) + "}");
    const std::vector<std::string> kept = {"antes", "Capítulo", "nuevo", "después"};
    const std::vector<std::string> replaced = {"antes", "nuevo", "después"};
    EXPECT_EQ(s.texts(), keep ? kept : replaced);
    auto listed = sections_json(s.package);
    ASSERT_TRUE(listed.ok());
    // The new paragraph belongs to the section, which spans 1 to 2 with the heading and just 1
    // without it.
    EXPECT_EQ(*listed, keep ? R"([{"key":"cap","title":"cap","first":1,"last":2,"depth":0,"parent":null,"locked":false}])"
                            : R"([{"key":"cap","title":"cap","first":1,"last":1,"depth":0,"parent":null,"locked":false}])");
    // One undo must bring back the original bytes, although the replacement first rewrites the
    // part and then inserts the paragraphs.
    s.package.undo();
    EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
  }
}

TEST(LogicalSections, UnwrappingKeepsTheContent) {
  // The first section carries the other lock value that counts as locked, and the second has
  // content tags with nothing between them.
  const std::string body = control("section:fija", numbered(0, 2), "<w:lock w:val=\"sdtContentLocked\"/>") +
                           control("section:vacia", "");
  EditSession s(body);
  auto listed = sections_json(s.package);
  ASSERT_TRUE(listed.ok());
  EXPECT_NE(listed->find(R"("key":"fija","title":"fija","first":0,"last":1,"depth":0,"parent":null,"locked":true)"),
            std::string::npos);
  // With no paragraph inside, the section is still listed, with null for both ends.
  EXPECT_NE(listed->find(R"("key":"vacia","title":"vacia","first":null,"last":null)"), std::string::npos);
  const std::string selection = R"({"anchor":{"paragraph":0,"offset":1},"focus":{"paragraph":0,"offset":1}})";
  // The section is locked, and dissolving it succeeds all the same.
  ASSERT_TRUE(unwrap_section(s.package, "fija", selection).ok());
  const std::string document = part(s.package, "word/document.xml");
  EXPECT_EQ(document.find("section:fija"), std::string::npos);
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"p0", "p1"}));
  EXPECT_EQ(independent_parse_error(document), "");
  // Nothing has been undone yet, so there is nothing to redo; after the undo below, redo returns
  // the selection given to the unwrap.
  EXPECT_EQ(s.package.redo().result.done, false);
  s.package.undo();
  EXPECT_EQ(s.package.redo().result.selection, selection);
}

TEST(LogicalSections, EmptyContentElementsAreFilledAndUnwrapped) {
  const std::string empty = "<w:sdt><w:sdtPr><w:tag w:val=\"section:vacia\"/></w:sdtPr><w:sdtContent/></w:sdt>";
  // The two spellings of an empty element take different paths: the self-closing one is replaced
  // whole, the other is filled between its tags.
  for (const std::string& content : std::vector<std::string>{"<w:sdtContent/>", "<w:sdtContent></w:sdtContent>"}) {
    SCOPED_TRACE(content);
    std::string body = plain_paragraph("antes") + empty + plain_paragraph("después");
    // 15 is the length of the self-closing element being swapped. In the first round it is
    // replaced by itself.
    body.replace(body.find("<w:sdtContent/>"), 15, content);
    EditSession s(body);
    // Asking to keep a heading must do no harm where there is no paragraph to keep. The caret
    // offset 6 is the length of dentro.
    auto replaced = replace_section(s.package, s.models, "vacia", R"([{"text":"dentro"}])", true, std::nullopt);
    ASSERT_TRUE(replaced.ok()) << replaced.message();
    EXPECT_EQ(*replaced, R"({"caret":{"offset":6,"paragraph":1},"count":1,"first":1})");
    EXPECT_EQ(*sections_json(s.package),
              R"([{"key":"vacia","title":"vacia","first":1,"last":1,"depth":0,"parent":null,"locked":false}])");
    EXPECT_EQ(independent_parse_error(part(s.package, "word/document.xml")), "");
    // Starts again from the same body, because the first session has already filled the section.
    EditSession unwrapped(body);
    ASSERT_TRUE(unwrap_section(unwrapped.package, "vacia", std::nullopt).ok());
    // The control goes and leaves nothing between its neighbours, in particular no w:sdtContent
    // element.
    EXPECT_EQ(part(unwrapped.package, "word/document.xml"),
              testing::document_xml(plain_paragraph("antes") + plain_paragraph("después")));
  }
}

TEST(LogicalSections, FindingByKeyExplainsWhatIsThere) {
  // The control has the tag of a section but no w:sdtContent at all, so it can be found but not
  // replaced.
  const std::string no_content = "<w:sdt><w:sdtPr><w:tag w:val=\"section:hueca\"/></w:sdtPr></w:sdt>";
  struct FailCase {
    std::string body;
    std::string key;
    std::string message;
  };
  // In the second case c is nested in an ordinary control: it is listed as a section while otra is
  // not. In the third, two sections share a key, so neither may be picked.
  const std::vector<FailCase> cases = {
      {numbered(0, 2), "x", "No existe la sección «x»: el documento no tiene secciones."},
      {control("section:a", numbered(0, 1)) + control("section:b", numbered(1, 2)) +
           control("otra", control("section:c", numbered(2, 3))),
       "x", "No existe la sección «x». Secciones del documento: «a», «b», «c»."},
      {control("section:a", numbered(0, 1)) + control("section:a", numbered(1, 2)), "a",
       "Hay 2 secciones con la clave «a» (p. ej. por copiar y pegar en Word); quita las sobrantes con unwrapSection o "
       "cámbiales la clave."},
      {no_content, "hueca", "La sección «hueca» no tiene contenido que reemplazar."},
      {control("section:a", plain_paragraph("x", "<w:pPr><w:sectPr/></w:pPr>")), "a",
       "La sección «a» contiene un salto de sección de Word; no se puede reemplazar de una vez."},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.message);
    EditSession s(c.body);
    auto replaced = replace_section(s.package, s.models, c.key, R"([{"text":"x"}])", false, std::nullopt);
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.message(), c.message);
    if (c.message.starts_with("La sección")) continue;  // unwrapping has no content rules
    // Both operations look the key up through find_section, so the same message is expected from
    // each.
    auto unwrapped = unwrap_section(s.package, c.key, std::nullopt);
    ASSERT_FALSE(unwrapped.ok());
    EXPECT_EQ(unwrapped.message(), c.message);
    EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
    EXPECT_FALSE(s.package.can_undo());
  }
}

// Both controls have a section tag. One is inside a paragraph and the other in a table cell, two
// places whose content the scan skips, so the list is empty.
TEST(LogicalSections, SectionsInsideParagraphsAndTablesAreNotSections) {
  const std::string inline_control =
      "<w:p><w:sdt><w:sdtPr><w:tag w:val=\"section:en-linea\"/></w:sdtPr><w:sdtContent><w:r><w:t>x</w:t></w:r>"
      "</w:sdtContent></w:sdt></w:p>";
  const std::string in_cell = "<w:tbl><w:tr><w:tc>" + control("section:celda", plain_paragraph("c")) +
                              "</w:tc></w:tr></w:tbl>";
  EditSession s(inline_control + in_cell);
  auto listed = sections_json(s.package);
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(*listed, "[]");
}

}  // namespace
}  // namespace docx::edit

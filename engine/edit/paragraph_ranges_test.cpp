#include "edit/paragraph_ranges.h"

#include <gtest/gtest.h>

#include "edit/testing/edit_session.h"

namespace docx::edit {
namespace {

using testing::EditSession;
using testing::independent_parse_error;
using testing::part;
using testing::plain_paragraph;

std::string numbered(int count) {
  std::string body;
  for (int i = 0; i < count; ++i) body += plain_paragraph("p" + std::to_string(i));
  return body;
}

std::string one_cell_table(std::string_view text) {
  return "<w:tbl><w:tr><w:tc>" + plain_paragraph(text) + "</w:tc></w:tr></w:tbl>";
}

TEST(ReplaceParagraphs, RangesAreReplacedWholesale) {
  struct Case {
    std::string name;
    std::string body;
    std::uint32_t first, last;
    std::string result;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"three paragraphs by two", numbered(6), 2, 4, R"({"caret":{"offset":3,"paragraph":3},"count":2,"first":2})",
       {"p0", "p1", "uno", "dos", "p5"}},
      {"reversed ends", numbered(3), 1, 0, R"({"caret":{"offset":3,"paragraph":1},"count":2,"first":0})",
       {"uno", "dos", "p2"}},
      {"a table between the ends goes with them",
       plain_paragraph("a") + plain_paragraph("b") + one_cell_table("celda") + plain_paragraph("c") +
           plain_paragraph("d"),
       1, 3, R"({"caret":{"offset":3,"paragraph":2},"count":2,"first":1})", {"a", "uno", "dos", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditSession s(c.body);
    auto result = replace_paragraphs(s.package, s.models, c.first, c.last, R"([{"text":"uno"},{"text":"dos"}])",
                                     std::string("{\"sel\":1}"));
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(*result, c.result);
    EXPECT_EQ(s.texts(), c.texts);
    const std::string document = part(s.package, "word/document.xml");
    EXPECT_EQ(independent_parse_error(document), "");
    EXPECT_EQ(document.find("<w:tbl>"), std::string::npos);
    s.package.undo();
    EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
  }
}

TEST(ReplaceParagraphs, NewHeadingStyleIsDefined) {
  EditSession s(numbered(2));
  auto result = replace_paragraphs(s.package, s.models, 0, 1, R"([{"text":"Apartado","style":"Heading2"}])", std::nullopt);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_NE(part(s.package, "word/styles.xml").find("w:styleId=\"Heading2\""), std::string::npos);
  auto model = s.models.read_document(s.package);
  ASSERT_TRUE(model.ok());
  ASSERT_EQ((*model)->paragraphs.size(), 1u);
  EXPECT_TRUE((*model)->paragraphs[0]->is_heading);
  EXPECT_EQ((*model)->paragraphs[0]->outline_level, 1u);
}

TEST(ReplaceParagraphs, RefusedRangesChangeNothing) {
  const std::string section_break = "<w:pPr><w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr></w:pPr>";
  struct FailCase {
    std::string body;
    std::uint32_t first, last;
    std::string list;
    std::string message;
  };
  const std::vector<FailCase> cases = {
      {numbered(3), 0, 1, "[]", "No hay párrafos para insertar."},
      {numbered(3), 1, 9, R"([{"text":"x"}])", "El rango 1–9 no existe en el documento."},
      {plain_paragraph("a") + one_cell_table("c") + plain_paragraph("b"), 0, 1, R"([{"text":"x"}])",
       "El rango corta una tabla o un control de contenido; amplíalo para incluirlos completos."},
      {plain_paragraph("a", section_break) + plain_paragraph("b"), 0, 1, R"([{"text":"x"}])",
       "El rango incluye un salto de sección; no se puede reemplazar de una vez."},
      {numbered(2), 0, 0, R"([{"text":"x","style":"Heading9"}])",
       "Estilo no válido: Heading9. Usa Title, Heading1, Heading2 o Heading3."},
      {numbered(2), 0, 0, R"([{"text":1}])",
       "JSON deserialization error: invalid type: integer `1`, expected a string at line 1 column 10"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.message);
    EditSession s(c.body);
    auto result = replace_paragraphs(s.package, s.models, c.first, c.last, c.list, std::nullopt);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), c.message);
    EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
    EXPECT_FALSE(s.package.can_undo());
  }
}

}  // namespace
}  // namespace docx::edit

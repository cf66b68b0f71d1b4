#include "edit/paragraph_edits.h"

#include <gtest/gtest.h>

#include "edit/cell_text.h"
#include "edit/testing/edit_session.h"

namespace docx::edit {
namespace {

using testing::EditSession;
using testing::independent_parse_error;
using testing::part;
using testing::plain_paragraph;

TEST(ParagraphEdits, DirectUpdatesRewriteTheParagraph) {
  EditSession session(plain_paragraph("uno") + plain_paragraph("dos"));
  auto& s = session;
  ASSERT_TRUE(update_paragraph(s.package, s.models, 0, "uno y medio").ok());
  ASSERT_TRUE(update_paragraph_rich(s.package, s.models, 1, "DOS", "center", "#ff0000", true, false).ok());
  ASSERT_TRUE(replace_text(s.package, s.models, 0, 4, 5, "o").ok());
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"uno o medio", "DOS"}));
  const std::string written = part(s.package, "word/document.xml");
  EXPECT_NE(written.find("<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/><w:color w:val=\"#ff0000\"/>"
                         "</w:rPr><w:t xml:space=\"preserve\">DOS</w:t></w:r>"),
            std::string::npos)
      << written;
  EXPECT_EQ(independent_parse_error(written), "");
  for (int i = 0; i < 3; ++i) s.package.undo();
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
}

TEST(ParagraphEdits, RunListsSetEveryFlagExplicitly) {
  EditSession session(plain_paragraph("x", "") + plain_paragraph("y"));
  auto& s = session;
  ASSERT_TRUE(update_paragraphs_runs(s.package, s.models,
                                     R"([{"index":0,"runs":[{"text":"Ho","bold":true,"font_size":10.5},{"text":"la"}],)"
                                     R"("align":"both"},{"index":1,"runs":[{"text":"z","italic":true,"color":"00FF00"}]}])")
                  .ok());
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"Hola", "z"}));
  const std::string written = part(s.package, "word/document.xml");
  EXPECT_NE(written.find("<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"21\"/></w:rPr>"
                         "<w:t xml:space=\"preserve\">Ho</w:t></w:r><w:r><w:t xml:space=\"preserve\">la</w:t></w:r></w:p>"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("<w:rPr><w:i/><w:color w:val=\"00FF00\"/></w:rPr>"), std::string::npos) << written;
  s.package.undo();
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);

  for (const char* bad : {"{}", R"([{"index":-1,"runs":[]}])", R"([{"index":0}])", R"([{"index":0,"runs":[{"bold":true}]}])"}) {
    SCOPED_TRACE(bad);
    const Status refused = update_paragraphs_runs(s.package, s.models, bad);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message().rfind("JSON deserialization error: ", 0), 0u) << refused.message();
  }
  const Status missing = update_paragraph(s.package, s.models, 7, "x");
  EXPECT_EQ(missing.message(), "No existe el párrafo 7.");
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
}

TEST(CellText, SpreadsTheNewTextOverTheCellsParagraphs) {
  struct Case {
    std::vector<std::u32string> old_paragraphs;
    std::u32string text;
    std::vector<std::optional<std::u32string>> expected;
  };
  const std::vector<Case> cases = {
      {{U"uno", U"dos"}, U"uno\ndos!", {U"uno", U"dos!"}},
      {{U"uno", U"dos", U"tres"}, U"unotres", {U"unotres", std::nullopt, std::nullopt}},
      {{U"uno", U"dos", U"tres"}, U"un\nx\ntres", {U"un\nx", std::nullopt, U"tres"}},
      {{U"a"}, U"b\nc", {U"b\nc"}},
      {{U"", U""}, U"", {U"", std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spread_cell_text(c.old_paragraphs, c.text), c.expected);
  }
}

TEST(CellText, TableCellUpdatesAndRefusals) {
  const std::string table = "<w:tbl><w:tr><w:tc>" + plain_paragraph("a1") + plain_paragraph("a2") + "</w:tc><w:tc>" +
                            plain_paragraph("b") + "</w:tc></w:tr><w:tr><w:tc><w:tbl><w:tr><w:tc>" +
                            plain_paragraph("n") + "</w:tc></w:tr></w:tbl>" + plain_paragraph("") +
                            "</w:tc><w:tc><w:tcPr/></w:tc></w:tr></w:tbl>";
  EditSession session(plain_paragraph("antes") + table);
  auto& s = session;
  ASSERT_TRUE(update_table_cell(s.package, s.models, 0, 0, 0, "a1\nx").ok());
  EXPECT_EQ(s.texts()[1], "a1");
  EXPECT_EQ(s.texts()[2], "x");
  ASSERT_TRUE(update_table_cell(s.package, s.models, 0, 0, 0, "todo").ok());
  EXPECT_EQ(s.texts()[1], "todo");
  EXPECT_EQ(s.texts()[2], "b");
  EXPECT_EQ(independent_parse_error(part(s.package, "word/document.xml")), "");
  const std::string before = part(s.package, "word/document.xml");
  struct Refusal {
    std::uint32_t table, row, column;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {0, 1, 0, "Las celdas con tablas anidadas aún no se pueden editar."},
      {0, 1, 1, "La celda no contiene párrafos."},
      {0, 2, 0, "No se encontró la celda (2, 0) de la tabla 0"},
      {0, 0, 5, "No se encontró la celda (0, 5) de la tabla 0"},
      {3, 0, 0, "No se encontró la celda (0, 0) de la tabla 3"},
  };
  for (const Refusal& r : refusals) {
    const Status refused = update_table_cell(s.package, s.models, r.table, r.row, r.column, "x");
    EXPECT_EQ(refused.message(), r.message);
  }
  EXPECT_EQ(part(s.package, "word/document.xml"), before);
  s.package.undo();
  s.package.undo();
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
}

}  // namespace
}  // namespace docx::edit

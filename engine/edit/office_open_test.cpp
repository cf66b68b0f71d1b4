// A word processor (LibreOffice, when installed) opens documents after a sequence of edits
// and shows the expected text.
#include <gtest/gtest.h>

#include "edit/find_replace.h"
#include "edit/paragraph_edits.h"
#include "edit/testing/edit_session.h"
#include "edit/testing/office_text.h"
#include "edit/text_edit.h"

namespace docx::edit {
namespace {

using testing::EditSession;
using testing::plain_paragraph;

using testing::office_available;
using testing::office_text;

TEST(OfficeOpens, EditedDocumentShowsTheExpectedText) {
  if (!office_available()) GTEST_SKIP() << "soffice is not installed";
  const std::string table = "<w:tbl><w:tr><w:tc>" + plain_paragraph("celda") + "</w:tc></w:tr></w:tbl>";
  EditSession session(plain_paragraph("Hola {{NOMBRE}}") + plain_paragraph("segundo") + table +
                      plain_paragraph("último", "<w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:pPr>"));
  auto& s = session;
  ASSERT_TRUE(edit_text(s.package, s.models, s.typing, {{1, 7}, {1, 7}, " párrafo\nnuevo & <más>", std::nullopt, false}).ok());
  ASSERT_TRUE(batch_replace(s.package, R"([{"key":"{{NOMBRE}}","value":"Ana"}])").ok());
  ASSERT_TRUE(find_and_replace(s.package, "nuevo", "tercero", true, false).ok());
  ASSERT_TRUE(update_table_cell(s.package, s.models, 0, 0, 0, "celda editada").ok());
  ASSERT_TRUE(update_paragraph_rich(s.package, s.models, 0, "Hola Ana!", "center", "FF0000", true, false).ok());
  ASSERT_TRUE(edit_text(s.package, s.models, s.typing, {{1, 15}, {2, 0}, "", std::nullopt, false}).ok());
  auto bytes = s.package.export_bytes();
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  const std::string text = office_text(*bytes);
  ASSERT_FALSE(text.empty()) << "the word processor could not open the edited document";
  for (const char* expected : {"Hola Ana!", "segundo párrafotercero & <más>", "celda editada", "último"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  }
}

}  // namespace
}  // namespace docx::edit

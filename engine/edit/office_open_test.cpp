// A word processor (LibreOffice, when installed) opens documents after a sequence of edits
// and shows the expected text.
#include <gtest/gtest.h>

#include "edit/find_replace.h"
#include "edit/logical_sections.h"
#include "edit/new_paragraphs.h"
#include "edit/paragraph_ranges.h"
#include "edit/picture_data.h"
#include "edit/picture_insert.h"
#include "edit/table_insert.h"
#include "edit/testing/picture_bytes.h"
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

// Paragraphs start as 0 greeting, 1 "segundo", 2 the table cell, 3 "último". The first edit types
// at the end of "segundo" and splits it in two, so the cell moves to 3. The edits run in sequence
// on one package, and each relies on the text and indices left by the one before.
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
  // Deletes just the paragraph break. "segundo párrafo" has 7+1+7 = 15 characters, so the range
  // runs from its end to the start of the next paragraph, and the two join without a space as
  // "segundo párrafotercero".
  ASSERT_TRUE(edit_text(s.package, s.models, s.typing, {{1, 15}, {2, 0}, "", std::nullopt, false}).ok());
  auto bytes = s.package.export_bytes();
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  const std::string text = office_text(*bytes);
  // Empty text is taken as a failure to open the file, which gives a clearer message than four
  // failed searches.
  ASSERT_FALSE(text.empty()) << "the word processor could not open the edited document";
  // The ampersand and angle brackets must come out as typed, which shows that they were escaped in
  // the XML exactly once.
  for (const char* expected : {"Hola Ana!", "segundo párrafotercero & <más>", "celda editada", "último"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  }
}

// Combines headings, a table with a picture in a cell, a free picture and named sections in one
// document. Indices shift as it goes: after the first insertion "Medio" is 3, the table goes in
// before it, and the picture at the very start then moves everything down by one.
TEST(OfficeOpens, InsertedContentAndSectionsStayReadable) {
  EditSession s(plain_paragraph("Inicio") + plain_paragraph("Medio") + plain_paragraph("Final"));
  const Bytes picture = *decode_picture_data(testing::kOnePixelPngBase64);
  // Cell pictures travel inside the table's JSON as a data URL, whereas insert_image takes the
  // decoded bytes.
  const std::string cell_picture = "data:image/png;base64," + std::string(testing::kOnePixelPngBase64);
  ASSERT_TRUE(insert_paragraphs(s.package, s.models, 0, 6,
                                R"([{"text":"Capítulo uno","style":"Heading1"},{"text":"negrita\nsegunda","bold":true}])",
                                std::nullopt).ok());
  ASSERT_TRUE(insert_table(s.package, s.models, 3, 0,
                           R"({"rows":[["Clave","Valor"],["uno",{"text":"foto","image":{"data":")" + cell_picture +
                               R"("}}]],"header":true,"widths":[1,2]})",
                           std::nullopt).ok());
  ASSERT_TRUE(insert_image(s.package, s.models, 0, 0, picture, R"({"width":30,"alt":"logo"})", std::nullopt).ok());
  // Paragraphs now: picture 0, Inicio 1, heading 2, bold 3, table cells 4 to 7, Medio 8, Final 9.
  ASSERT_TRUE(define_section(s.package, "tabla", 4, 7, std::nullopt, true, std::nullopt).ok());
  ASSERT_TRUE(define_section(s.package, "cuerpo", 8, 8, std::string_view("Cuerpo"), false, std::nullopt).ok());
  ASSERT_TRUE(replace_section(s.package, s.models, "cuerpo", R"([{"text":"sección nueva"}])", true, std::nullopt).ok());
  ASSERT_TRUE(add_table(s.package, 2, 2, R"(["Col A","Col B"])").ok());
  auto bytes = s.package.export_bytes();
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  // Reopening with the engine's own reader comes before the skip, so this much is checked even on
  // machines without the word processor.
  auto reopened = Package::open(*bytes, PackageLimits{});
  ASSERT_TRUE(reopened.ok()) << reopened.message();
  if (!office_available()) GTEST_SKIP() << "soffice is not installed";
  const std::string text = office_text(*bytes);
  ASSERT_FALSE(text.empty()) << "the word processor could not open the edited document";
  for (const char* expected : {"Inicio", "Capítulo uno", "negrita", "sección nueva", "Clave", "foto", "Col B", "Final"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  }
}

}  // namespace
}  // namespace docx::edit

// A word processor (LibreOffice, when installed) opens a document after table, picture and
// background edits and shows the table's new text.
#include <gtest/gtest.h>

#include "edit/image_edits.h"
#include "edit/page_background.h"
#include "edit/table_edits.h"
#include "edit/testing/office_text.h"
#include "edit/testing/picture_xml.h"
#include "edit/testing/table_xml.h"

namespace docx::edit {
namespace {

using testing::cell;
using testing::EditSession;
using testing::plain_paragraph;
using testing::row;
using testing::table;

// A complete, decodable 1 × 1 PNG.
const Bytes kOnePixelPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x64, 0xF8, 0xCF, 0x50, 0x0F, 0x00, 0x03, 0x86, 0x01, 0x80,
    0x5A, 0x34, 0x7D, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Runs table, picture and background edits on one package, then exports and reopens it, so the
// edits are tested on top of each other's output. Each call's indexes refer to the document as the
// calls before it left it.
TEST(OfficeOpens, TablePictureAndBackgroundEditsStayReadable) {
  const std::string header = row({cell("Clave"), cell("Valor")}, "<w:trPr><w:tblHeader/></w:trPr>");
  // Both pictures share a paragraph with text between them, so deleting the second must keep
  // "entre".
  const std::string pictures = "<w:p>" + testing::picture_run(testing::inline_drawing(40, 20)) + "<w:r><w:t>entre</w:t></w:r>" +
                               testing::picture_run(testing::inline_drawing(10, 10)) + "</w:p>";
  EditSession s(plain_paragraph("Inicio") + table({header, row({cell("uno"), cell("1")}), row({cell("borrar"), cell("x")})}, 2) +
                pictures + plain_paragraph("Final"));
  auto& package = s.package;
  ASSERT_TRUE(package.add_media_part(kOnePixelPng, MediaKind::png).ok());
  ASSERT_TRUE(set_table_cell(package, s.models, 0, 1, 1, "uno editado\nsegunda línea", std::nullopt).ok());
  ASSERT_TRUE(insert_table_rows(package, 0, 2, R"([["dos","2"],["tres & más"]])", std::nullopt, std::nullopt).ok());
  // The two inserted rows took places 2 and 3, which moved "borrar" from row 2 to row 4.
  ASSERT_TRUE(delete_table_rows(package, 0, 4, 1, std::nullopt).ok());
  // The picture paragraph starts as number 7, after "Inicio" and six cells. Two inserted rows add
  // four paragraphs and the deleted row removes two: 7 + 4 - 2 = 9.
  ASSERT_TRUE(update_image(package, s.models, 9, 0, R"({"wrap":"square","width":80,"alt":"logo"})", std::nullopt).ok());
  ASSERT_TRUE(delete_image(package, s.models, 9, 1, std::nullopt).ok());
  ASSERT_TRUE(set_background_color(package, "#ddeeff").ok());
  ASSERT_TRUE(set_background_image(package, kOnePixelPng, "image/png").ok());
  auto bytes = package.export_bytes();
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  auto reopened = Package::open(*bytes, PackageLimits{});
  ASSERT_TRUE(reopened.ok()) << reopened.message();
  // The colour must outlast the background image set after it, and reads back in upper case
  // without "#".
  EXPECT_EQ(reopened->background_color(), "DDEEFF");

  // The skip comes after reopening, so the checks above run even without LibreOffice.
  if (!testing::office_available()) GTEST_SKIP() << "soffice is not installed";
  const std::string text = testing::office_text(*bytes);
  ASSERT_FALSE(text.empty()) << "the word processor could not open the edited document";
  for (const char* expected : {"Inicio", "Clave", "uno editado", "segunda línea", "dos", "tres & más", "entre", "Final"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
  }
  EXPECT_EQ(text.find("borrar"), std::string::npos) << text;
}

}  // namespace
}  // namespace docx::edit

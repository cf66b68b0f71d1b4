/*
 * Builds small documents from the table helpers and checks what the directory reader reports for
 * them: which tables are found, their grid columns, merges and byte ranges. A second test covers
 * the lookup messages and XML that is not well formed.
 */
#include "edit/table_directory.h"

#include <gtest/gtest.h>

#include "edit/testing/table_xml.h"

namespace docx::edit {
namespace {

using testing::cell;
using testing::document_xml;
using testing::plain_paragraph;
using testing::row;
using testing::table;

TEST(TableDirectory, FindsBodyTablesWithGridPositionsAndMerges) {
  // Row 0 has spans 2 and 1. Row 1 starts at column 1 because of gridBefore, so its two cells sit
  // at columns 1 and 2 and both rows end at column 3.
  const std::string first = table(
      {row({cell("a", "<w:tcPr><w:gridSpan w:val=\"2\"/><w:vMerge w:val=\"restart\"/></w:tcPr>"), cell("b")}),
       row({cell("c", "<w:tcPr><w:vMerge/></w:tcPr>"), cell("d", "<w:tcPr><w:hMerge/></w:tcPr>")},
           "<w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>")},
      2);
  const std::string nested = table({row({cell("n")})}, 1);
  const std::string second = table({row({"<w:tc>" + nested + plain_paragraph("x") + "</w:tc>"}),
                                    "<w:sdt><w:sdtPr><w:tag w:val=\"t\"/></w:sdtPr><w:sdtContent>" +
                                        row({cell("e")}) + "</w:sdtContent></w:sdt>"},
                                   4);
  // A table inside a text box lies within a paragraph, so it must not appear in the result.
  const std::string text_box_table =
      "<w:p><w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"><v:textbox><w:txbxContent>" +
      table({row({cell("oculta")})}, 1) + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
  const std::string xml = document_xml(plain_paragraph("antes") + first + text_box_table +
                                       "<w:sdt><w:sdtContent>" + second + "</w:sdtContent></w:sdt>");
  auto tables = read_table_directory(xml);
  ASSERT_TRUE(tables.ok()) << tables.message();
  // Two tables out of four in the XML: the nested one and the text box one are left out, while the
  // one wrapped in a content control counts.
  ASSERT_EQ(tables->size(), 2u);

  const DirectoryTable& t0 = (*tables)[0];
  EXPECT_EQ(t0.columns, 3u);  // row 0: span 2 + 1; the grid says 2
  ASSERT_EQ(t0.rows.size(), 2u);
  EXPECT_EQ(t0.rows[0].cells[0].span, 2u);
  EXPECT_EQ(t0.rows[0].cells[0].merge, VerticalMerge::restart);
  EXPECT_EQ(t0.rows[0].cells[1].grid_start, 2u);
  EXPECT_EQ(t0.rows[1].cells[0].grid_start, 1u);
  EXPECT_EQ(t0.rows[1].cells[0].merge, VerticalMerge::continues);
  EXPECT_TRUE(t0.rows[1].cells[1].h_merge);
  EXPECT_EQ(xml.substr(t0.range.begin, 7), "<w:tbl>");
  // The end offset is exclusive, so the 8 bytes before it are the whole closing tag.
  EXPECT_EQ(xml.substr(t0.range.end - 8, 8), "</w:tbl>");

  const DirectoryTable& t1 = (*tables)[1];
  // Here the grid is wider than the rows, which reach only column 1, so the grid decides.
  EXPECT_EQ(t1.columns, 4u);
  ASSERT_EQ(t1.rows.size(), 2u);
  EXPECT_TRUE(t1.rows[0].cells[0].nested_table);
  EXPECT_EQ(t1.rows[0].cells[0].paragraphs.size(), 1u);  // the nested table's paragraph is not the cell's
  // The whole table is inside a content control, but only controls between the table and its row
  // count. Row 1 has one of its own.
  EXPECT_FALSE(t1.rows[0].in_content_control);
  EXPECT_TRUE(t1.rows[1].in_content_control);
  EXPECT_TRUE(t1.has_rows_in_content_controls());
}

TEST(TableDirectory, LookupMessagesNameTheIndicesThatExist) {
  std::vector<DirectoryTable> tables;
  EXPECT_EQ(find_directory_table(tables, 0).message(), "El documento no tiene tablas.");
  // Default tables are enough, since the lookup uses nothing but their number.
  tables.resize(1);
  EXPECT_EQ(find_directory_table(tables, 1).message(),
            "No existe la tabla 1: el documento tiene una sola tabla (índice 0).");
  tables.resize(3);
  EXPECT_EQ(find_directory_table(tables, 7).message(),
            "No existe la tabla 7: el documento tiene 3 tablas (índices 0 a 2).");
  EXPECT_TRUE(find_directory_table(tables, 2).ok());
  // Unclosed elements must give an error, not a partly read table.
  EXPECT_FALSE(read_table_directory(document_xml("<w:tbl><w:tr>")).ok());
}

}  // namespace
}  // namespace docx::edit

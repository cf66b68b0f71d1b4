/*
 * Runs insert_table and add_table against small packages built in memory and compares the XML they
 * write, the JSON they return, their error messages and the effect of undo. Nearly every case
 * starts from a fresh package, so indexes, drawing ids and media names start over each time.
 * Paragraph texts are read back through the model, while fragments of document.xml are matched as
 * exact strings, so a change in attribute order or spacing fails here too. Edited XML is also
 * given to a second parser, because matching fragments alone would not show broken nesting.
 */
#include "edit/table_insert.h"

#include <gtest/gtest.h>

#include "edit/testing/edit_session.h"
#include "edit/testing/picture_bytes.h"
#include "model/model_types.h"

namespace docx::edit {
namespace {

using testing::EditSession;
using testing::independent_parse_error;
using testing::part;
using testing::plain_paragraph;

// A final section whose usable width is `usable` twips (1000-twip side margins).
std::string page_of_width(int usable) {
  // The two 1000-twip side margins are added back to the page size: usable 9000 gives a page 11000
  // wide.
  return "<w:sectPr><w:pgSz w:w=\"" + std::to_string(usable + 2000) +
         "\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1000\" w:bottom=\"1440\" w:left=\"1000\"/></w:sectPr>";
}

// Returns the first grid with both its tags, the 12 being the length of the closing tag. Without a
// grid it returns an empty string, which then fails the comparison instead of throwing in substr.
std::string grid_of(const std::string& document) {
  const std::size_t begin = document.find("<w:tblGrid>");
  return begin == std::string::npos ? "" : document.substr(begin, document.find("</w:tblGrid>") + 12 - begin);
}

TEST(InsertTable, TableIsWrittenWithItsDefaults) {
  EditSession s(plain_paragraph("abcd") + page_of_width(9000));
  // Offset 2 falls inside "abcd", so the paragraph is split and the table lands between "ab" and
  // "cd".
  auto result = insert_table(s.package, s.models, 0, 2,
                             R"({"rows":[["Nombre",{"text":"Edad"}],["Ana & Luis"]],"header":true,)"
                             R"("align":["left","right"]})",
                             std::string("{\"sel\":2}"));
  ASSERT_TRUE(result.ok()) << result.message();
  // Cell paragraphs are numbered along with body ones: "ab" is 0, the four cells are 1 to 4 and
  // "cd" is 5. The caret therefore goes to the start of "cd", and `first` names the first cell.
  EXPECT_EQ(*result, R"({"caret":{"offset":0,"paragraph":5},"first":1})");
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"ab", "Nombre", "Edad", "Ana & Luis", "", "cd"}));
  const std::string document = part(s.package, "word/document.xml");
  EXPECT_EQ(independent_parse_error(document), "");
  // With no widths given, the 9000 twips are shared equally, 4500 for each of two columns. Shading
  // and bold appear in the header cells, and the ampersand has to come out escaped.
  for (const char* expected :
       {"<w:tbl><w:tblPr><w:tblW w:w=\"9000\" w:type=\"dxa\"/><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" "
        "w:space=\"0\" w:color=\"BFBFBF\"/>",
        "<w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"40\" w:type=\"dxa\"/>",
        "<w:tblLook w:val=\"0420\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" "
        "w:noHBand=\"1\" w:noVBand=\"1\"/>",
        "<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"4500\" w:type=\"dxa\"/><w:shd "
        "w:val=\"clear\" w:color=\"auto\" w:fill=\"F2F2F2\"/></w:tcPr><w:p><w:pPr><w:spacing w:before=\"0\" "
        "w:after=\"0\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Nombre</w:t></w:r></w:p></w:tc>",
        "<w:jc w:val=\"right\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Edad</w:t>",
        "<w:t xml:space=\"preserve\">Ana &amp; Luis</w:t>"}) {
    EXPECT_NE(document.find(expected), std::string::npos) << expected;
  }
  // The second row is padded to the column count and is no header row.
  EXPECT_EQ(document.find("<w:tblHeader/>"), document.rfind("<w:tblHeader/>"));
  // One undo must bring back the exact original text and hand back the selection string that was
  // passed in.
  const auto undone = s.package.undo();
  EXPECT_EQ(undone.result.selection, std::optional<std::string>("{\"sel\":2}"));
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
}

TEST(InsertTable, ColumnWidthsAreRelative) {
  struct Case {
    std::string widths;
    std::string grid;
  };
  // Widths are shares of their sum: for [1,2,1] the first column gets 9000 * 1 / 4 = 2250. A zero,
  // or a list whose length differs from the column count, gives equal columns. In the last case
  // 9000 / 3.5 is cut to 2571 twice and the last column takes what remains, 9000 - 5142 = 3858, so
  // the grid still adds up to the full width.
  const std::vector<Case> cases = {
      {"[1,2,1]", R"(<w:tblGrid><w:gridCol w:w="2250"/><w:gridCol w:w="4500"/><w:gridCol w:w="2250"/></w:tblGrid>)"},
      {"[1,0,1]", R"(<w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)"},
      {"[1,1]", R"(<w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)"},
      {"[1,1,1.5]", R"(<w:tblGrid><w:gridCol w:w="2571"/><w:gridCol w:w="2571"/><w:gridCol w:w="3858"/></w:tblGrid>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widths);
    EditSession s(plain_paragraph("a") + page_of_width(9000));
    auto result = insert_table(s.package, s.models, 0, 0, R"({"rows":[["1","2","3"]],"widths":)" + c.widths + "}",
                               std::nullopt);
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(grid_of(part(s.package, "word/document.xml")), c.grid);
  }
}

// Builds the JSON for a table of empty texts; rows_of(1, 2) gives {"rows":[["",""]]}.
std::string rows_of(std::size_t rows, std::size_t columns) {
  std::string row = "[";
  for (std::size_t c = 0; c < columns; ++c) row += c == 0 ? "\"\"" : ",\"\"";
  row += "]";
  std::string out = "{\"rows\":[";
  for (std::size_t r = 0; r < rows; ++r) out += (r == 0 ? "" : ",") + row;
  return out + "]}";
}

TEST(InsertTable, RefusalsChangeNothing) {
  // Placed after the paragraph "a" (index 0), this table makes "celda" paragraph 1, the index used
  // for the table-inside-a-table refusal. Index 9 is past the end.
  const std::string nested = "<w:tbl><w:tr><w:tc>" + plain_paragraph("celda") + "</w:tc></w:tr></w:tbl>";
  const std::string limit = "La tabla supera el máximo de 500 filas y 20 columnas.";
  struct FailCase {
    std::uint32_t paragraph;
    std::string table;
    std::string message;
  };
  // The limits are tested one step beyond, with 501 rows or 21 columns. The 21,000,000 base64
  // characters decode to 15,750,000 bytes, just over 15 MB even when counted as 15 * 1,048,576.
  // Reader errors carry a position: column 11 is the bare number 1, and column 42 is the brace
  // closing a cell whose image has no data.
  const std::vector<FailCase> cases = {
      {HEADER_FOOTER_PARAGRAPH_BASE, R"({"rows":[["a"]]})",
       "No se pueden insertar tablas en encabezados ni pies de página."},
      {TEXT_BOX_PARAGRAPH_BASE, R"({"rows":[["a"]]})", "No se puede insertar una tabla dentro de un cuadro de texto."},
      {0, R"({"rows":[]})", "La tabla no tiene celdas."},
      {0, R"({"rows":[[],[]]})", "La tabla no tiene celdas."},
      {0, rows_of(501, 1), limit},
      {0, rows_of(1, 21), limit},
      {1, R"({"rows":[["a"]]})", "No se puede insertar una tabla dentro de otra tabla."},
      {9, R"({"rows":[["a"]]})", "No existe el párrafo 9."},
      {0, R"({"rows":[[{"image":{"data":"data:image/png;base64,@@"}}]]})", "La imagen de la celda no es base64 válido."},
      {0, R"({"rows":[[{"image":{"data":"aGVsbG8gbXVuZG8="}}]]})",
       "Formato de imagen no soportado en la celda: usa PNG, JPEG o GIF."},
      {0, R"({"rows":[[{"image":{"data":")" + std::string(21'000'000, 'A') + "\"}}]]}",
       "La imagen supera el máximo de 15 MB."},
      {0, R"({"rows":[[1]]})",
       "JSON deserialization error: data did not match any variant of untagged enum NewCell at line 1 column 11"},
      {0, R"({"rows":[[{"text":"a","image":{"width":3}}]]})",
       "JSON deserialization error: data did not match any variant of untagged enum NewCell at line 1 column 42"},
      {0, R"({"header":true})", "JSON deserialization error: missing field `rows` at line 1 column 15"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.message);
    EditSession s(plain_paragraph("a") + nested);
    auto result = insert_table(s.package, s.models, c.paragraph, 0, c.table, std::nullopt);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), c.message);
    // A refusal must leave no trace: the part is unchanged byte for byte and there is no undo step
    // that would do nothing.
    EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
    EXPECT_FALSE(s.package.can_undo());
  }
}

TEST(InsertTable, LargestTableIsAccepted) {
  EditSession s(plain_paragraph("a"));
  // Exactly at both limits: 500 * 20 = 10000 cells take indexes 1 to 10000, so the text after the
  // caret, empty here, becomes paragraph 10001.
  auto result = insert_table(s.package, s.models, 0, 1, rows_of(500, 20), std::nullopt);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, R"({"caret":{"offset":0,"paragraph":10001},"first":1})");
}

TEST(InsertTable, CellPicturesBecomeMediaParts) {
  // A 2:1 picture far wider than the page, so the first cell has to shrink it and the second, with
  // only a width given, has to derive the height.
  const std::string wide = testing::base64_of(testing::png_header(2000, 1000));
  EditSession s(plain_paragraph("a") + page_of_width(2376));
  // The first picture is a data URL and the second bare base64 with spaces around it; both forms
  // must be accepted.
  auto result = insert_table(s.package, s.models, 0, 0,
                             R"({"rows":[[{"text":"foto","image":{"data":"data:image/png;base64,)" + wide +
                                 R"(","alt":"Vista \"sur\""}}],[{"image":{"data":" )" + wide +
                                 R"( ","width":50}}]]})",
                             std::nullopt);
  ASSERT_TRUE(result.ok()) << result.message();
  const std::string document = part(s.package, "word/document.xml");
  EXPECT_EQ(independent_parse_error(document), "");
  // The fixture's root element does not declare this prefix, so the insertion has to add it or the
  // drawing would not parse.
  EXPECT_NE(document.find("xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""),
            std::string::npos);
  // At 9525 EMU per pixel this is 144 by 72 pixels. 144 pixels are 2160 twips, 216 less than the
  // usable 2376, so the picture fits inside the cell.
  EXPECT_NE(document.find("<wp:extent cx=\"1371600\" cy=\"685800\"/>"), std::string::npos);
  // Width 50 gives 50 * 9525 = 476250, and the height follows the 2:1 ratio: 25 * 9525 = 238125.
  EXPECT_NE(document.find("<wp:extent cx=\"476250\" cy=\"238125\"/>"), std::string::npos);
  EXPECT_NE(document.find("<wp:docPr id=\"1\" name=\"Imagen 1\" descr=\"Vista &quot;sur&quot;\"/>"), std::string::npos);
  EXPECT_NE(document.find("<wp:docPr id=\"2\" name=\"Imagen 2\" descr=\"\"/>"), std::string::npos);
  EXPECT_NE(document.find("<a:blip r:embed=\"rIdImg1\"/>"), std::string::npos);
  // Within a cell the picture comes first, then a line break, then the text.
  EXPECT_NE(document.find("</w:r><w:r><w:br/></w:r><w:r><w:t xml:space=\"preserve\">foto</w:t>"), std::string::npos);
  EXPECT_TRUE(s.package.has_part("word/media/image1.png"));
  EXPECT_TRUE(s.package.has_part("word/media/image2.png"));
  const std::string types = part(s.package, "[Content_Types].xml");
  // Two pictures of one type must share a single Default entry. This comparison would also hold if
  // there were none, which the next check rules out.
  EXPECT_EQ(types.find("Extension=\"png\""), types.rfind("Extension=\"png\""));
  EXPECT_NE(types.find("Extension=\"png\""), std::string::npos);
  EXPECT_NE(part(s.package, "word/_rels/document.xml.rels").find("Id=\"rIdImg2\""), std::string::npos);
  // The media and the relationships part were created by the insertion, so the same undo step must
  // remove them.
  s.package.undo();
  EXPECT_FALSE(s.package.has_part("word/media/image1.png"));
  EXPECT_FALSE(s.package.has_part("word/_rels/document.xml.rels"));
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
}

TEST(AddTable, EmptyTableGoesBeforeTheFinalSection) {
  struct Case {
    std::uint32_t rows, columns;
    std::string headers;
    std::size_t cells;
    std::vector<std::string> first_texts;
  };
  // Sizes are clamped, not refused: 0 rows become 1 and 30 columns become 20. Surplus headers such
  // as "Tres" are dropped. An empty list leaves the headers blank, while text that is not JSON
  // gives numbered default names.
  const std::vector<Case> cases = {
      {0, 30, "[]", 20, {"", ""}},
      {2, 2, R"(["Uno","Dos","Tres"])", 4, {"Uno", "Dos"}},
      {1, 3, "no es json", 3, {"Columna 1", "Columna 2", "Columna 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    EditSession s(plain_paragraph("a") + page_of_width(9000));
    ASSERT_TRUE(add_table(s.package, c.rows, c.columns, c.headers).ok());
    const std::vector<std::string> texts = s.texts();
    // The existing paragraph, the cells, and the empty paragraph written after the table.
    ASSERT_EQ(texts.size(), 1 + c.cells + 1);
    for (std::size_t k = 0; k < c.first_texts.size(); ++k) EXPECT_EQ(texts[1 + k], c.first_texts[k]);
    const std::string document = part(s.package, "word/document.xml");
    EXPECT_EQ(independent_parse_error(document), "");
    EXPECT_NE(document.find("</w:tbl><w:p/><w:sectPr>"), std::string::npos);
    EXPECT_NE(document.find("<w:tblHeader/>"), std::string::npos);
  }
  // A section break held in a paragraph's properties is not the body's final section, so the table
  // goes at the very end of the body.
  EditSession with_break(plain_paragraph("a", "<w:pPr><w:sectPr/></w:pPr>"));
  ASSERT_TRUE(add_table(with_break.package, 1, 1, "[]").ok());
  EXPECT_NE(part(with_break.package, "word/document.xml").find("</w:tbl><w:p/></w:body>"), std::string::npos);
}

TEST(AddTable, DocumentWithoutBodyIsRefused) {
  // Built directly because EditSession writes a w:body into its document.
  Package package = testing::make_package({{"word/document.xml", "<w:document xmlns:w=\"x\"/>"}});
  auto added = add_table(package, 1, 1, "[]");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.message(), "El documento no tiene cuerpo (w:body).");
}

}  // namespace
}  // namespace docx::edit

/*
 * Checks the listing, cell writes, row insertion and row deletion on small documents assembled
 * from table XML strings. Each test puts a body into an EditSession, calls an edit on its package
 * and reads back paragraph texts, the document XML or the undo state. The refusal tests run a list
 * of coordinates and expected messages against one session, then compare the document with the
 * original, so a refused call that wrote something would show up. Calls within a test share one
 * package, so later row indexes count the rows that earlier calls added or removed.
 */
#include "edit/table_edits.h"

#include <gtest/gtest.h>

#include "edit/table_directory.h"
#include "edit/testing/table_xml.h"

namespace docx::edit {
namespace {

using testing::cell;
using testing::EditSession;
using testing::independent_parse_error;
using testing::part;
using testing::plain_paragraph;
using testing::row;
using testing::table;

// Compared as an exact string after undo and redo, so the package has to hand the selection text
// back unchanged.
constexpr std::string_view kSelection = R"({"anchor":{"paragraph":1,"offset":0},"focus":{"paragraph":1,"offset":0}})";

// Reads the directory afresh from the current part, because row ranges are offsets into the text
// and go stale with each edit. A document that cannot be read gives an empty list.
std::vector<DirectoryTable> tables_of(const Package& package) {
  auto tables = read_table_directory(part(package, "word/document.xml"));
  if (!tables) return {};
  return std::move(*tables);
}

TEST(TableEdits, ListsTablesWithHeaderTextsAndParagraphRange) {
  EditSession empty(plain_paragraph("sin tablas"));
  EXPECT_EQ(table_directory_json(empty.package, empty.models).value(), "[]");

  // Two paragraphs in one header cell are joined by a newline in the listing, giving
  // "Nombre\ncompleto". The next cell spans two grid columns: its text is listed at the first and
  // the second stays empty, so header has three entries like cols.
  const std::string two_paragraphs = "<w:tc>" + plain_paragraph("Nombre") + plain_paragraph("completo") + "</w:tc>";
  const std::string first = table({row({two_paragraphs, cell("Edad", "<w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>")}),
                                   row({cell("Ana"), cell("30"), cell("x")})},
                                  3);
  // The skipped grid column counts as a column with an empty header text, so one cell gives cols
  // 2. Paragraph numbers run through the whole body: "antes" is 0, the first table holds 1 to 6,
  // "entre" is 7 and "solo" is 8.
  const std::string second = table({row({cell("solo")}, "<w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>")}, 0);
  EditSession session(plain_paragraph("antes") + first + plain_paragraph("entre") + second);
  EXPECT_EQ(table_directory_json(session.package, session.models).value(),
            R"([{"index":0,"rows":2,"cols":3,"header":["Nombre\ncompleto","Edad",""],"first":1,"last":6},)"
            R"({"index":1,"rows":1,"cols":2,"header":["","solo"],"first":8,"last":8}])");
  EXPECT_FALSE(session.package.can_undo());
}

TEST(TableEdits, CellWritesSpreadOverTheCellsParagraphs) {
  const std::string three = "<w:tc>" + plain_paragraph("a") + plain_paragraph("b") + plain_paragraph("c") + "</w:tc>";
  EditSession session(plain_paragraph("antes") + table({row({three, cell("otra")})}, 2));
  auto& s = session;
  // Two lines go into a cell of three paragraphs: each line gets a paragraph and the one left over
  // is removed, while the neighbouring cell keeps its text.
  ASSERT_TRUE(set_table_cell(s.package, s.models, 0, 0, 0, "a\nc", std::string(kSelection)).ok());
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"antes", "a", "c", "otra"}));
  ASSERT_TRUE(set_table_cell(s.package, s.models, 0, 0, 1, "nueva", std::nullopt).ok());
  // Each write is its own undo step, so two undos are needed to get the original bytes back. The
  // redo then replays the first write, the one that was given kSelection.
  s.package.undo();
  s.package.undo();
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
  // The selection given is what redo hands back.
  EXPECT_EQ(s.package.redo().result.selection, std::optional<std::string>(kSelection));

  EditSession longer(table({row({three})}, 1));
  // With four lines for three paragraphs, no paragraph is added: the last one takes the remaining
  // lines, "c" and "d", separated by a line break.
  ASSERT_TRUE(set_table_cell(longer.package, longer.models, 0, 0, 0, "a\nb\nc\nd", std::nullopt).ok());
  EXPECT_EQ(longer.texts(), (std::vector<std::string>{"a", "b", "c\nd"}));
  const std::string written = part(longer.package, "word/document.xml");
  EXPECT_NE(written.find("<w:t xml:space=\"preserve\">c</w:t><w:br/><w:t xml:space=\"preserve\">d</w:t>"),
            std::string::npos)
      << written;
  EXPECT_EQ(independent_parse_error(written), "");
}

TEST(TableEdits, CellWritesRefuseCoordinatesThatDoNotHoldAWritableCell) {
  const std::string nested = "<w:tc>" + table({row({cell("n")})}, 1) + plain_paragraph("") + "</w:tc>";
  // Grid of four columns. Row 0 has "a" at 0, "bc" over 1 and 2, and a horizontally merged cell at
  // 3. Row 1 skips column 0, then has the start of a vertical merge at 1, the nested table at 2
  // and a cell without paragraphs at 3. Row 2 has "x" at 0 and continues the merge at 1.
  const std::string grid = table(
      {row({cell("a"), cell("bc", "<w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>"), cell("h", "<w:tcPr><w:hMerge/></w:tcPr>")}),
       row({cell("v", "<w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>"), nested, "<w:tc><w:tcPr/></w:tc>"},
           "<w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>"),
       row({cell("x"), cell("", "<w:tcPr><w:vMerge/></w:tcPr>")})},
      4);
  EditSession session(grid + table({row({cell("t1")})}, 1));
  struct Case {
    std::uint32_t table, row, column;
    std::string message;
  };
  // The cases go from the outside in: table, row, grid column, then what occupies the place. Where
  // a merged cell has a writable owner the message names it: (0, 2) lies in the span starting at
  // column 1, and (2, 1) continues the merge begun in row 1.
  const std::vector<Case> cases = {
      {5, 0, 0, "No existe la tabla 5: el documento tiene 2 tablas (índices 0 a 1)."},
      {0, 3, 0, "No existe la fila 3 en la tabla 0: tiene 3 filas (índices 0 a 2)."},
      {0, 0, 4, "No existe la columna 4 en la tabla 0: tiene 4 columnas (índices 0 a 3)."},
      {0, 1, 0, "La fila 1 de la tabla 0 no tiene celda en la columna 0."},
      {0, 0, 2, "La celda (0, 2) de la tabla 0 está combinada con la columna 1; escribe en la columna 1."},
      {0, 0, 3, "La celda (0, 3) de la tabla 0 está combinada horizontalmente; no se puede escribir en ella."},
      {0, 2, 1, "La celda (2, 1) de la tabla 0 está combinada verticalmente con la de la fila 1; escribe en la fila 1."},
      {0, 1, 2, "La celda contiene una tabla anidada; las tablas anidadas no se pueden editar desde código."},
      {0, 1, 3, "La celda no tiene párrafos."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set_table_cell(session.package, session.models, c.table, c.row, c.column, "x", std::nullopt).message(),
              c.message);
  }
  EXPECT_EQ(part(session.package, "word/document.xml"), session.original_document);
  EXPECT_FALSE(session.package.can_undo());

  // With a single table the message has its own wording instead of a range of indexes.
  EditSession one(table({row({cell("t")})}, 1));
  EXPECT_EQ(set_table_cell(one.package, one.models, 1, 0, 0, "x", std::nullopt).message(),
            "No existe la tabla 1: el documento tiene una sola tabla (índice 0).");
}

TEST(TableEdits, InsertedRowsFollowTheTemplateRow) {
  // The model row mixes formatting that must be copied with marks that must not be. Shading,
  // widths, alignment, bold and tblHeader belong in the new rows; the paragraph ids, the cnfStyle
  // elements and the tracked changes (w:ins, rPrChange) belong to the model row alone. Its second
  // cell has no run, just italic on the paragraph mark.
  const std::string header_row =
      "<w:tr w14:paraId=\"1A2B3C4D\" w14:textId=\"77777777\" w:rsidR=\"00A1\"><w:trPr><w:cnfStyle w:val=\"100000000000\"/>"
      "<w:tblHeader/><w:ins w:id=\"1\" w:author=\"a\"/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/>"
      "<w:cnfStyle w:val=\"1\"/><w:shd w:val=\"clear\" w:fill=\"F2F2F2\"/></w:tcPr><w:p><w:pPr><w:jc w:val=\"center\"/>"
      "<w:cnfStyle w:val=\"1\"/></w:pPr><w:r><w:rPr><w:b/><w:rPrChange w:id=\"2\" w:author=\"a\"><w:rPr/></w:rPrChange>"
      "</w:rPr><w:t>Nombre</w:t></w:r></w:p></w:tc><w:tc><w:p><w:pPr><w:rPr><w:i/></w:rPr></w:pPr></w:p></w:tc></w:tr>";
  EditSession session(table({header_row, row({cell("Ana"), cell("30")})}, 2));
  auto& s = session;
  // The escapes are JSON escapes inside a raw string. The tab becomes w:tab and "\r\n" a single
  // w:br, and the second row is one value short, so its last cell is left empty.
  auto inserted = insert_table_rows(s.package, 0, 1, R"([["Luis & <co>","4\t5\r\n6"],["Eva"]])", 0, std::string(kSelection));
  ASSERT_TRUE(inserted.ok()) << inserted.message();
  EXPECT_EQ(*inserted, R"({"count":2,"first":1})");
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"Nombre", "", "Luis & <co>", "4\t5\n6", "Eva", "", "Ana", "30"}));
  const std::string written = part(s.package, "word/document.xml");
  EXPECT_EQ(independent_parse_error(written), "");
  // The second cell's run takes its italic from the paragraph mark, since the model has no run
  // there to copy. tblHeader stays because this row directly follows the header row it is modelled
  // on.
  const std::string expected_row =
      "<w:tr w:rsidR=\"00A1\"><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/>"
      "<w:shd w:val=\"clear\" w:fill=\"F2F2F2\"/></w:tcPr><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/>"
      "</w:rPr><w:t xml:space=\"preserve\">Luis &amp; &lt;co&gt;</w:t></w:r></w:p></w:tc><w:tc><w:p><w:pPr><w:rPr><w:i/>"
      "</w:rPr></w:pPr><w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">4</w:t><w:tab/><w:t xml:space=\"preserve\">5"
      "</w:t><w:br/><w:t xml:space=\"preserve\">6</w:t></w:r></w:p></w:tc></w:tr>";
  EXPECT_NE(written.find(expected_row), std::string::npos) << written;

  // Above the header row: the new row is no header; at the end it is modelled on the last row.
  ASSERT_TRUE(insert_table_rows(s.package, 0, 0, R"([["arriba"]])", std::nullopt, std::nullopt).ok());
  // The table has 2 + 2 + 1 = 5 rows by now, so position 5 is the end.
  ASSERT_TRUE(insert_table_rows(s.package, 0, 5, R"([["fin","!"]])", std::nullopt, std::nullopt).ok());
  const std::vector<DirectoryTable> tables = tables_of(s.package);
  ASSERT_EQ(tables[0].rows.size(), 6u);
  const std::string after = part(s.package, "word/document.xml");
  // The range was read from this same text, with no edit in between, so its offsets still fit.
  const std::string first_row = after.substr(tables[0].rows[0].range.begin,
                                             tables[0].rows[0].range.end - tables[0].rows[0].range.begin);
  EXPECT_EQ(first_row.find("tblHeader"), std::string::npos) << first_row;
  EXPECT_EQ(s.texts().back(), "!");
  // Three calls added four rows; undo goes by call, not by row.
  for (int k = 0; k < 3; ++k) s.package.undo();
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
}

TEST(TableEdits, RowInsertionRefusals) {
  // Rows 0 and 1 share a vertical merge in the first column, row 2 is plain and row 3 has no
  // cells.
  const std::string merged = table({row({cell("a", "<w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>"), cell("b")}),
                                    row({cell("", "<w:tcPr><w:vMerge/></w:tcPr>"), cell("c")}), row({cell("d"), cell("e")}),
                                    "<w:tr><w:trPr/></w:tr>"},
                                   2);
  const std::string controlled =
      table({row({cell("x")}), "<w:sdt><w:sdtContent>" + row({cell("y")}) + "</w:sdtContent></w:sdt>"}, 1);
  EditSession session(merged + controlled + "<w:tbl><w:tblPr/><w:tblGrid/></w:tbl>" + plain_paragraph("fin"));
  struct Case {
    std::uint32_t table, position;
    std::string rows;
    std::optional<std::uint32_t> source;
    std::string message;
  };
  // Without a source the model is the row before the position. Position 1 therefore fails on
  // merged row 0; naming row 2 as the source passes that check, but the position itself still
  // falls between rows 0 and 1 of the merge. Position 4 equals the row count and is allowed, yet
  // its model, row 3, is empty.
  const std::vector<Case> cases = {
      {0, 1, "[]", std::nullopt, "No hay filas para insertar."},
      {9, 0, "[[\"x\"]]", std::nullopt, "No existe la tabla 9: el documento tiene 3 tablas (índices 0 a 2)."},
      {2, 0, "[[\"x\"]]", std::nullopt, "La tabla 2 no tiene filas."},
      {0, 5, "[[\"x\"]]", std::nullopt, "No se puede insertar en la posición 5 de la tabla 0: tiene 4 filas (posiciones 0 a 4)."},
      {1, 0, "[[\"x\"]]", std::nullopt, "La tabla 1 tiene filas dentro de controles de contenido; no se pueden insertar filas en ella."},
      {0, 3, "[[\"x\"]]", 7, "No existe la fila 7 en la tabla 0: tiene 4 filas (índices 0 a 3)."},
      {0, 1, "[[\"x\"]]", std::nullopt, "La fila 0 de la tabla 0 tiene celdas combinadas verticalmente; elige otra fila con copyFormatFrom."},
      {0, 1, "[[\"x\"]]", 2, "La posición 1 de la tabla 0 queda dentro de celdas combinadas verticalmente; inserta antes o después de ellas."},
      {0, 4, "[[\"x\"]]", std::nullopt, "La fila 3 de la tabla 0 no tiene celdas."},
      {0, 3, "[[\"x\"],[\"a\",\"b\",\"c\"]]", std::nullopt, "La fila 1 tiene 3 valores, pero las filas de la tabla 0 tienen 2 celdas."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(insert_table_rows(session.package, c.table, c.position, c.rows, c.source, std::nullopt).message(), c.message);
  }
  // An object, a number as a cell, a flat list and truncated text. The comparison covers the fixed
  // prefix alone, as the rest of the message varies with the input.
  for (const char* bad : {"{}", "[[1]]", "[\"x\"]", "[["}) {
    auto refused = insert_table_rows(session.package, 0, 0, bad, std::nullopt, std::nullopt);
    EXPECT_EQ(refused.message().rfind("JSON deserialization error: ", 0), 0u) << refused.message();
  }
  EXPECT_EQ(part(session.package, "word/document.xml"), session.original_document);
  EXPECT_FALSE(session.package.can_undo());
}

TEST(TableEdits, RowDeletion) {
  // Rows 1 to 3 form one vertical merge, with a plain row on either side.
  const std::string merged = table({row({cell("r0")}), row({cell("r1", "<w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>")}),
                                    row({cell("", "<w:tcPr><w:vMerge/></w:tcPr>")}),
                                    row({cell("", "<w:tcPr><w:vMerge/></w:tcPr>")}), row({cell("r4")})},
                                   1);
  const std::string controlled =
      table({row({cell("x")}), "<w:sdt><w:sdtContent>" + row({cell("y")}) + "</w:sdtContent></w:sdt>"}, 1);
  EditSession session(merged + controlled);
  auto& s = session;
  struct Case {
    std::uint32_t table, row, count;
    std::string message;
  };
  // A range must hold a merge completely or not at all: rows 2 to 3 leave out its start, and rows
  // 0 to 1 take the start but leave its continuation. In the last case the end row is 4294967295 +
  // 2 - 1 = 4294967296, which does not fit in 32 bits and would wrap to 0.
  const std::vector<Case> cases = {
      {0, 0, 0, "No hay filas para eliminar (count = 0)."},
      {0, 3, 3, "No se pueden eliminar las filas 3 a 5 de la tabla 0: tiene 5 filas (índices 0 a 4)."},
      {0, 0, 5, "La tabla 0 no puede quedar sin filas; elimina la tabla completa con replaceParagraphs."},
      {1, 0, 1, "La tabla 1 tiene filas dentro de controles de contenido; no se pueden eliminar filas de ella."},
      {0, 2, 2, "Las filas 2 a 3 de la tabla 0 cortan celdas combinadas verticalmente; amplía el rango para incluirlas completas."},
      {0, 0, 2, "Las filas 0 a 1 de la tabla 0 cortan celdas combinadas verticalmente; amplía el rango para incluirlas completas."},
      {0, 4294967295u, 2, "No se pueden eliminar las filas 4294967295 a 4294967296 de la tabla 0: tiene 5 filas (índices 0 a 4)."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(delete_table_rows(s.package, c.table, c.row, c.count, std::nullopt).message(), c.message);
  }
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);

  // Rows 1 to 3 cover the whole merge, so this deletion is accepted.
  ASSERT_TRUE(delete_table_rows(s.package, 0, 1, 3, std::string(kSelection)).ok());
  EXPECT_EQ(tables_of(s.package)[0].rows.size(), 2u);
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"r0", "r4", "x", "y"}));
  EXPECT_EQ(independent_parse_error(part(s.package, "word/document.xml")), "");
  // Undo hands back the given selection too, not just redo.
  EXPECT_EQ(s.package.undo().result.selection, std::optional<std::string>(kSelection));
  EXPECT_EQ(part(s.package, "word/document.xml"), s.original_document);
}

}  // namespace
}  // namespace docx::edit

/*
 * Carries out table operations on a package: writing a cell, inserting rows, deleting rows and
 * listing the tables as JSON. Each call reads the document part afresh and builds the table
 * directory from it, so the byte ranges fit the text about to be edited. The edits check every
 * index and merge rule before they change anything, then either write through the document model
 * (cells) or splice the XML and store the part (rows). They open an EditCall near the start and
 * mark it as succeeded only at the end, through finish. The listing opens no edit.
 */
#include "edit/table_edits.h"

#include <algorithm>
#include <map>

#include "edit/cell_text.h"
#include "edit/table_directory.h"
#include "edit/table_row_builder.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "package/xml.h"

namespace docx::edit {
namespace {

std::string num(std::uint64_t value) { return std::to_string(value); }

// The tables hold byte offsets into xml, so the two have to stay together. Offsets, unlike views,
// remain valid when the struct is moved.
struct DocumentTables {
  std::string xml;
  std::vector<DirectoryTable> tables;
};

Result<DocumentTables> read_document_tables(const Package& package) {
  auto text = package.part_text(package.document_part());
  if (!text) return text.take_error();
  DocumentTables out{std::string(*text), {}};
  auto tables = read_table_directory(out.xml);
  if (!tables) return tables.take_error();
  out.tables = std::move(*tables);
  return out;
}

// Returns null when no cell lies over the column: before the first cell of a row with gridBefore,
// or past the end of a row shorter than the table.
const DirectoryCell* cell_covering(const DirectoryRow& row, std::uint32_t column) {
  for (const DirectoryCell& cell : row.cells) {
    if (cell.covers(column)) return &cell;
  }
  return nullptr;
}

bool continues_merge(const DirectoryRow& row) {
  return std::any_of(row.cells.begin(), row.cells.end(),
                     [](const DirectoryCell& cell) { return cell.merge == VerticalMerge::continues; });
}

// The cell a write to (row, column) goes to, or why it cannot.
Result<const DirectoryCell*> writable_cell(const DirectoryTable& table, std::uint32_t t, std::uint32_t r,
                                           std::uint32_t c) {
  if (r >= table.rows.size()) return make_error(missing_row_message(t, r, table.rows.size()));
  if (c >= table.columns) {
    return make_error("No existe la columna " + num(c) + " en la tabla " + num(t) + ": tiene " + num(table.columns) +
                      " columnas (índices 0 a " + std::to_string(static_cast<std::int64_t>(table.columns) - 1) + ").");
  }
  const DirectoryCell* cell = cell_covering(table.rows[r], c);
  if (cell == nullptr) {
    return make_error("La fila " + num(r) + " de la tabla " + num(t) + " no tiene celda en la columna " + num(c) + ".");
  }
  const std::string where = "La celda (" + num(r) + ", " + num(c) + ") de la tabla " + num(t);
  // A cell spanning several columns is written through its first one. With span 2 at column 0, a
  // write to column 1 is refused and the message points to column 0.
  if (cell->grid_start != c) {
    return make_error(where + " está combinada con la columna " + num(cell->grid_start) + "; escribe en la columna " +
                      num(cell->grid_start) + ".");
  }
  if (cell->h_merge) return make_error(where + " está combinada horizontalmente; no se puede escribir en ella.");
  if (cell->merge == VerticalMerge::continues) {
    std::uint32_t first = 0;
    // Looks upwards from the row above r for the nearest cell that starts at the same column and
    // is not a continuation. If the merge starts in row 1 and goes on in rows 2 and 3, a write to
    // row 3 passes over row 2 and names row 1. For r = 0 the loop does not run.
    for (std::uint32_t above = r; above-- > 0;) {
      const auto& cells = table.rows[above].cells;
      const auto start = std::find_if(cells.begin(), cells.end(), [&](const DirectoryCell& x) { return x.grid_start == c; });
      if (start != cells.end() && start->merge != VerticalMerge::continues) {
        first = above;
        break;
      }
    }
    return make_error(where + " está combinada verticalmente con la de la fila " + num(first) + "; escribe en la fila " +
                      num(first) + ".");
  }
  if (cell->nested_table) {
    return make_error("La celda contiene una tabla anidada; las tablas anidadas no se pueden editar desde código.");
  }
  if (cell->paragraphs.empty()) return make_error("La celda no tiene párrafos.");
  return cell;
}

// The model's locations of the cell's paragraphs, in order.
std::vector<const ParagraphLocation*> cell_locations(const DocumentModel& model, const DirectoryCell& cell) {
  std::map<std::size_t, const ParagraphLocation*> by_begin;
  for (const ParagraphLocation& location : model.locations) {
    // Text box paragraphs have indices from TEXT_BOX_PARAGRAPH_BASE up and are left out.
    // Paragraphs of nested tables also lie in the cell's range, but they drop out below because
    // cell.paragraphs does not list them.
    if (location.index < TEXT_BOX_PARAGRAPH_BASE && location.range.begin >= cell.range.begin &&
        location.range.end <= cell.range.end) {
      by_begin.emplace(location.range.begin, &location);
    }
  }
  std::vector<const ParagraphLocation*> out;
  for (const ByteRange& paragraph : cell.paragraphs) {
    if (auto it = by_begin.find(paragraph.begin); it != by_begin.end()) out.push_back(it->second);
  }
  return out;
}

Error deserialization_error(const Error& error) { return make_error("JSON deserialization error: " + error.message); }

// Expects an array of arrays of strings: [["a","b"],["c"]] gives rows of 2 and 1 values. The first
// element that cannot be read ends the whole call with an error, so no partial list is returned.
// An empty outer array is accepted here and refused by insert_table_rows.
Result<std::vector<std::vector<std::string>>> read_row_values(std::string_view rows_json) {
  auto parsed = json::parse(rows_json);
  if (!parsed) return deserialization_error(parsed.error());
  auto rows = json::read_array(*parsed, "a sequence");
  if (!rows) return deserialization_error(rows.error());
  std::vector<std::vector<std::string>> out;
  for (const json::JsonValue& row : **rows) {
    auto texts = json::read_array(row, "a sequence");
    if (!texts) return deserialization_error(texts.error());
    std::vector<std::string> values;
    for (const json::JsonValue& text : **texts) {
      auto value = json::read_string(text);
      if (!value) return deserialization_error(value.error());
      values.push_back(std::move(*value));
    }
    out.push_back(std::move(values));
  }
  return out;
}

// Last step of each edit, after the new content is stored. Early returns never get here, so a
// failed call is not marked as succeeded.
void finish(Package& package, EditCall& call, std::optional<std::string> selection) {
  if (selection) package.set_step_selection_after(std::move(*selection));
  call.succeed();
}

}  // namespace

Status set_table_cell(Package& package, ModelCache& models, std::uint32_t table, std::uint32_t row,
                      std::uint32_t column, std::string_view text, std::optional<std::string> selection) {
  auto call = package.begin_edit(selection);
  auto document = read_document_tables(package);
  if (!document) return document.take_error();
  auto found = find_directory_table(document->tables, table);
  if (!found) return found.take_error();
  auto cell = writable_cell(**found, table, row, column);
  if (!cell) return cell.take_error();
  auto model = models.read_document(package);
  if (!model) return model.take_error();
  const std::vector<const ParagraphLocation*> locations = cell_locations(**model, **cell);
  // Every paragraph of the cell needs its location in the model; otherwise the new text would be
  // spread over only some of them.
  if (locations.size() != (*cell)->paragraphs.size()) return make_error("La celda no tiene párrafos.");
  if (Status written = write_paragraphs_text(package, **model, document->xml, locations, text); !written) return written;
  finish(package, call, std::move(selection));
  return Ok{};
}

Result<std::string> insert_table_rows(Package& package, std::uint32_t table, std::uint32_t position,
                                      std::string_view rows_json, std::optional<std::uint32_t> source_row,
                                      std::optional<std::string> selection) {
  // The JSON is parsed before the edit begins, so malformed input returns without opening one.
  auto values = read_row_values(rows_json);
  if (!values) return values.take_error();
  auto call = package.begin_edit(selection);
  if (values->empty()) return make_error("No hay filas para insertar.");
  auto document = read_document_tables(package);
  if (!document) return document.take_error();
  auto found = find_directory_table(document->tables, table);
  if (!found) return found.take_error();
  const DirectoryTable& target = **found;
  const std::size_t rows = target.rows.size();
  if (rows == 0) return make_error("La tabla " + num(table) + " no tiene filas.");
  // A position is a gap between rows, so it may equal the row count: with 3 rows, 0 inserts before
  // the first and 3 appends after the last.
  if (position > rows) {
    return make_error("No se puede insertar en la posición " + num(position) + " de la tabla " + num(table) +
                      ": tiene " + num(rows) + " filas (posiciones 0 a " + num(rows) + ").");
  }
  if (target.has_rows_in_content_controls()) {
    return make_error("La tabla " + num(table) +
                      " tiene filas dentro de controles de contenido; no se pueden insertar filas en ella.");
  }
  // Without a source row, the row above the gap serves as template, or row 0 when inserting at the
  // top. Position 2 copies row 1; position 0 copies row 0.
  const std::uint32_t model_row = source_row.value_or(position == 0 ? 0 : position - 1);
  if (model_row >= rows) return make_error(missing_row_message(table, model_row, rows));
  const DirectoryRow& template_row = target.rows[model_row];
  // New rows are built from the template's cells, so merge marks there would tie them into a merge
  // they do not belong to. Cells that merely span several columns are accepted.
  if (std::any_of(template_row.cells.begin(), template_row.cells.end(),
                  [](const DirectoryCell& c) { return c.merge != VerticalMerge::none || c.h_merge; })) {
    return make_error("La fila " + num(model_row) + " de la tabla " + num(table) +
                      " tiene celdas combinadas verticalmente; elige otra fila con copyFormatFrom.");
  }
  // If the row now at this position continues a merge, the new rows would split it. With a merge
  // over rows 1 and 2, position 2 is refused. Position 3 passes this check, but its default
  // template, row 2, was already refused above, so it needs an explicit source row. At position 0
  // or at the end there is no merge to split.
  if (position > 0 && position < rows && continues_merge(target.rows[position])) {
    return make_error("La posición " + num(position) + " de la tabla " + num(table) +
                      " queda dentro de celdas combinadas verticalmente; inserta antes o después de ellas.");
  }
  if (template_row.cells.empty()) {
    return make_error("La fila " + num(model_row) + " de la tabla " + num(table) + " no tiene celdas.");
  }
  std::string new_rows;
  for (std::size_t k = 0; k < values->size(); ++k) {
    const std::vector<std::string>& row_values = (*values)[k];
    // Only too many values are an error here; shorter rows go on to the builder. The number in the
    // message is the row's place in the input, not in the table.
    if (row_values.size() > template_row.cells.size()) {
      return make_error("La fila " + num(k) + " tiene " + num(row_values.size()) + " valores, pero las filas de la tabla " +
                        num(table) + " tienen " + num(template_row.cells.size()) + " celdas.");
    }
    // All rows are built before the document is touched, so an error in a later one leaves the
    // part as it was.
    auto built = build_row_from_template(document->xml, template_row, row_values, position == 0);
    if (!built) return built.take_error();
    new_rows += *built;
  }
  // An empty range at this offset makes the splice a pure insertion. Appending uses the end of the
  // last row, not the end of the table, so the new rows stay before the closing table tag. The
  // table is known to have rows, so back() is valid.
  const std::size_t at = position < rows ? target.rows[position].range.begin : target.rows.back().range.end;
  auto written = apply_splices(document->xml, {{at, at, std::move(new_rows)}});
  if (!written) return written.take_error();
  if (Status stored = package.set_part(package.document_part(), *written); !stored) return stored.take_error();
  json::JsonWriter out;
  // For two rows inserted at position 3 the result is {"count":2,"first":3}.
  out.begin_object().key("count").unsigned_integer(values->size()).key("first").unsigned_integer(position).end_object();
  finish(package, call, std::move(selection));
  return out.take();
}

Status delete_table_rows(Package& package, std::uint32_t table, std::uint32_t row, std::uint32_t count,
                         std::optional<std::string> selection) {
  auto call = package.begin_edit(selection);
  if (count == 0) return make_error("No hay filas para eliminar (count = 0).");
  auto document = read_document_tables(package);
  if (!document) return document.take_error();
  auto found = find_directory_table(document->tables, table);
  if (!found) return found.take_error();
  const DirectoryTable& target = **found;
  const std::uint64_t rows = target.rows.size();
  // Computed in 64 bits because row + count can exceed 32: row 4294967295 with count 2 gives
  // 4294967296, where 32 bits would wrap to 0 and pass the range check. count is at least 1 here,
  // so the subtraction cannot go below zero.
  const std::uint64_t last = std::uint64_t{row} + count - 1;
  const std::string range = num(row) + " a " + num(last);
  if (last >= rows) {
    return make_error("No se pueden eliminar las filas " + range + " de la tabla " + num(table) + ": tiene " + num(rows) +
                      " filas (índices 0 a " + std::to_string(static_cast<std::int64_t>(rows) - 1) + ").");
  }
  // The range already fits, so this is true only when it takes in every row. A table has to keep
  // at least one.
  if (count >= rows) {
    return make_error("La tabla " + num(table) +
                      " no puede quedar sin filas; elimina la tabla completa con replaceParagraphs.");
  }
  if (target.has_rows_in_content_controls()) {
    return make_error("La tabla " + num(table) +
                      " tiene filas dentro de controles de contenido; no se pueden eliminar filas de ella.");
  }
  const auto last_row = static_cast<std::size_t>(last);  // below the row count from here on
  // A merge must be removed whole or left whole. The first deleted row may not continue one from
  // above, and the row after the range may not continue one from inside it. With a merge over rows
  // 1 and 2, deleting 1 to 2 is allowed, while deleting only row 1 or only row 2 is refused.
  if (continues_merge(target.rows[row]) || (last_row + 1 < rows && continues_merge(target.rows[last_row + 1]))) {
    return make_error("Las filas " + range + " de la tabla " + num(table) +
                      " cortan celdas combinadas verticalmente; amplía el rango para incluirlas completas.");
  }
  std::vector<Splice> removals;
  // One splice per row, in document order and without overlap. Whatever lies between two rows
  // stays in the XML.
  for (std::size_t r = row; r <= last_row; ++r) removals.push_back({target.rows[r].range.begin, target.rows[r].range.end, {}});
  auto written = apply_splices(document->xml, removals);
  if (!written) return written.take_error();
  if (Status stored = package.set_part(package.document_part(), *written); !stored) return stored;
  finish(package, call, std::move(selection));
  return Ok{};
}

Result<std::string> table_directory_json(const Package& package, ModelCache& models) {
  auto document = read_document_tables(package);
  if (!document) return document.take_error();
  auto model = models.read_document(package);
  if (!model) return model.take_error();
  json::JsonWriter out;
  out.begin_array();
  for (std::size_t t = 0; t < document->tables.size(); ++t) {
    const DirectoryTable& table = document->tables[t];
    // One entry per grid column, so the header is as long as cols. Columns where no first-row cell
    // starts stay empty: spans 2 and 1 give a text, an empty string and a text. Cells with a
    // nested table also leave their entry empty.
    std::vector<std::string> header(table.columns);
    if (!table.rows.empty()) {
      for (const DirectoryCell& cell : table.rows.front().cells) {
        if (cell.grid_start >= table.columns || cell.nested_table) continue;
        std::string text;
        const std::vector<const ParagraphLocation*> locations = cell_locations(**model, cell);
        for (std::size_t k = 0; k < locations.size(); ++k) {
          const ParagraphInfo* paragraph = (*model)->find_paragraph(locations[k]->index);
          // The line break depends on the paragraph's position, not on its text, so empty
          // paragraphs keep their line.
          if (k > 0) text += '\n';
          if (paragraph != nullptr) text += paragraph->text;
        }
        header[cell.grid_start] = std::move(text);
      }
    }
    // Index of the first and last model paragraph inside the table's byte range, following the
    // order of locations. Paragraphs of nested tables count, text box ones do not. Both stay unset
    // if there are none.
    std::optional<std::uint32_t> first, last;
    for (const ParagraphLocation& location : (*model)->locations) {
      if (location.index >= TEXT_BOX_PARAGRAPH_BASE || location.range.begin < table.range.begin ||
          location.range.end > table.range.end) {
        continue;
      }
      if (!first) first = location.index;
      last = location.index;
    }
    out.begin_object().key("index").unsigned_integer(t).key("rows").unsigned_integer(table.rows.size());
    out.key("cols").unsigned_integer(table.columns).key("header").begin_array();
    for (const std::string& text : header) out.string(text);
    out.end_array().key("first");
    // Tests whether a value is present, not whether it is nonzero: a table that opens the document
    // can have first = 0, and null is kept for tables without paragraphs.
    first ? out.unsigned_integer(*first) : out.null();
    out.key("last");
    last ? out.unsigned_integer(*last) : out.null();
    out.end_object();
  }
  out.end_array();
  return out.take();
}

}  // namespace docx::edit

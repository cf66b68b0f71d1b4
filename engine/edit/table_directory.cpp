/*
 * Reads the document XML once, front to back, and builds a list of tables with their rows, cells,
 * byte ranges and grid positions. DirectoryReader pulls tokens from one XmlReader, and its nested
 * read methods share that position: each must consume its element to the end before its caller
 * goes on. Tables hand over to rows and rows to cells, passing the running grid column down and
 * the finished records back up. The functions after the class look up tables by index and word the
 * messages for indices that do not exist.
 */
#include "edit/table_directory.h"

#include <algorithm>

#include "model/numbers.h"
#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx::edit {
namespace {

// Grid spans and offsets beyond this are treated as this (Word allows 63 columns).
constexpr std::int64_t kMaxGridValue = 1000;

// A missing or negative val gives the fallback, and a large one is cut to the limit, so 5000
// becomes 1000. The cap matters to callers that allocate by column count, since a single attribute
// could otherwise ask for billions of columns.
std::uint32_t grid_value(const XmlToken& t, std::uint32_t fallback) {
  const auto value = integer_attribute(t, "val");
  if (!value || *value < 0) return fallback;
  return static_cast<std::uint32_t>(std::min(*value, kMaxGridValue));
}

class DirectoryReader {
 public:
  explicit DirectoryReader(std::string_view xml) : reader_(xml) {}

  // Moves tables_ out and uses up the reader, so it can run once per object. A document that ends
  // before a body start tag yields an empty list, not an error.
  Result<std::vector<DirectoryTable>> read() {
    // Up to the body's start tag.
    while (true) {
      auto t = next();
      if (!t) return t.take_error();
      if (*t == nullptr) return std::move(tables_);
      if ((*t)->kind == XmlTokenKind::start_element && local_name((*t)->name) == "body") break;
    }
    while (true) {
      auto t = next();
      if (!t) return t.take_error();
      if (*t == nullptr || ((*t)->kind == XmlTokenKind::end_element && local_name((*t)->name) == "body")) break;
      const XmlToken& token = **t;
      if (!token.is_element_start()) continue;
      const std::string_view name = local_name(token.name);
      // Paragraphs are skipped whole, which keeps tables inside text boxes out of the list. Other
      // elements are simply entered, so a table within a content control is still found.
      if (name == "p") {
        if (auto skipped = skip(token); !skipped) return skipped.take_error();
      } else if (name == "tbl") {
        auto table = read_table(token);
        if (!table) return table.take_error();
        tables_.push_back(std::move(*table));
      }
    }
    return std::move(tables_);
  }

 private:
  // A null token pointer means the end of the document; callers have to test for it before using
  // the token.
  Result<const XmlToken*> next() {
    auto t = reader_.next();
    if (!t) return make_error("XML error: " + t.message());
    return *t;
  }

  // Reads up to the end of the element whose start token was just read; its end offset.
  // (Tokens are the reader's own and change with every read: callers copy what they keep.)
  Result<std::size_t> skip(const XmlToken& start) {
    if (start.kind == XmlTokenKind::empty_element) return start.end;
    // The depth is copied before the first read because start refers to the reader's own token,
    // which the next read changes. An end tag matches when its depth equals that of the start tag.
    const std::size_t depth = start.depth;
    while (true) {
      auto t = next();
      if (!t) return t.take_error();
      if (*t == nullptr) return make_error("XML error: unexpected end of document");
      if ((*t)->kind == XmlTokenKind::end_element && (*t)->depth == depth) return (*t)->end;
    }
  }

  // Calls on_child(element, inside a content control) for every start or empty element
  // inside `start`; content controls are entered and their properties skipped. An element
  // on_child does not consume itself is entered, so its children come next.
  template <typename OnChild>
  Result<std::size_t> walk(const XmlToken& start, OnChild&& on_child) {
    if (start.kind == XmlTokenKind::empty_element) return start.end;
    const std::size_t depth = start.depth;
    // Depths of the content controls now open, innermost last. The list starts empty for each
    // walk, so a control that encloses the whole start element does not count as containing its
    // children.
    std::vector<std::size_t> control_depths;
    while (true) {
      auto t = next();
      if (!t) return t.take_error();
      if (*t == nullptr) return make_error("XML error: unexpected end of document");
      const XmlToken& token = **t;
      if (token.kind == XmlTokenKind::end_element) {
        if (token.depth == depth) return token.end;
        if (!control_depths.empty() && control_depths.back() == token.depth) control_depths.pop_back();
        continue;
      }
      if (!token.is_element_start()) continue;
      const std::string_view name = local_name(token.name);
      if (name == "sdtPr" || name == "sdtEndPr") {
        if (auto skipped = skip(token); !skipped) return skipped.take_error();
        continue;
      }
      if (name == "sdt" && token.kind == XmlTokenKind::start_element) {
        control_depths.push_back(token.depth);
        continue;
      }
      // The callback may read further tokens, so token and name must not be used after this call.
      auto consumed = on_child(token, !control_depths.empty());
      if (!consumed) return consumed.take_error();
    }
  }

  Result<DirectoryTable> read_table(const XmlToken& start) {
    DirectoryTable table;
    table.range.begin = start.begin;
    std::uint32_t grid_columns = 0;
    auto end = walk(start, [&](const XmlToken& t, bool in_control) -> Result<bool> {
      const std::string_view name = local_name(t.name);
      if (name == "tblPr") {
        if (auto skipped = skip(t); !skipped) return skipped.take_error();
      } else if (name == "tblGrid") {
        auto walked = walk(t, [&](const XmlToken& child, bool) -> Result<bool> {
          if (local_name(child.name) == "gridCol") ++grid_columns;
          return true;
        });
        if (!walked) return walked.take_error();
      } else if (name == "tr") {
        auto row = read_row(t, in_control);
        if (!row) return row.take_error();
        table.rows.push_back(std::move(*row));
      } else if (name == "tbl") {
        // A nested table is skipped whole; if it were entered, its rows would be added to the
        // outer table.
        if (auto skipped = skip(t); !skipped) return skipped.take_error();
      }
      return true;
    });
    if (!end) return end.take_error();
    table.range.end = *end;
    table.columns = grid_columns;
    for (const DirectoryRow& row : table.rows) {
      // Cells are stored in grid order, so the last one marks where the row ends. With a grid of 2
      // columns and a row of spans 2 and 1, the last cell starts at 2 and ends at 3, so the table
      // has 3 columns.
      if (!row.cells.empty()) table.columns = std::max(table.columns, row.cells.back().grid_start + row.cells.back().span);
    }
    return table;
  }

  Result<DirectoryRow> read_row(const XmlToken& start, bool in_control) {
    DirectoryRow row;
    row.range.begin = start.begin;
    row.in_content_control = in_control;
    // Running grid column of the next cell. It starts at gridBefore, if there is one, and grows by
    // each cell's span: gridBefore 1 and spans 2 and 1 place the cells at columns 1 and 3.
    std::uint32_t column = 0;
    auto end = walk(start, [&](const XmlToken& t, bool) -> Result<bool> {
      const std::string_view name = local_name(t.name);
      if (name == "trPr") {
        // Taken before the walk, since t changes with the next read. Only direct children count: a
        // gridBefore deeper down, such as in the older properties kept by a tracked change, must
        // not move the cells.
        const std::size_t child_depth = t.depth + 1;
        auto walked = walk(t, [&](const XmlToken& child, bool) -> Result<bool> {
          if (local_name(child.name) == "gridBefore" && child.depth == child_depth) column = grid_value(child, 0);
          return true;
        });
        if (!walked) return walked.take_error();
      } else if (name == "tblPrEx") {
        if (auto skipped = skip(t); !skipped) return skipped.take_error();
      } else if (name == "tc") {
        auto cell = read_cell(t, column);
        if (!cell) return cell.take_error();
        column += cell->span;
        row.cells.push_back(std::move(*cell));
      } else if (name == "tbl" || name == "p") {
        if (auto skipped = skip(t); !skipped) return skipped.take_error();
      }
      return true;
    });
    if (!end) return end.take_error();
    row.range.end = *end;
    return row;
  }

  Result<DirectoryCell> read_cell(const XmlToken& start, std::uint32_t column) {
    DirectoryCell cell;
    cell.range.begin = start.begin;
    cell.grid_start = column;
    auto end = walk(start, [&](const XmlToken& t, bool) -> Result<bool> {
      const std::string_view name = local_name(t.name);
      if (name == "tcPr") {
        const std::size_t child_depth = t.depth + 1;
        auto walked = walk(t, [&](const XmlToken& child, bool) -> Result<bool> {
          // Same rule as for row properties: older values nested in a tracked change must not
          // replace the current ones.
          if (child.depth != child_depth) return true;
          const std::string_view property = local_name(child.name);
          // At least 1, because a cell with span 0 would cover no column and the next cell would
          // get the same grid_start.
          if (property == "gridSpan") cell.span = std::max<std::uint32_t>(grid_value(child, 1), 1);
          if (property == "hMerge") cell.h_merge = true;
          if (property == "vMerge") {
            // Only "restart" opens a vertical merge. A vMerge without val, the usual form in the
            // lower cells, continues the one above.
            cell.merge = attribute_value(child, "val") == std::optional<std::string>("restart") ? VerticalMerge::restart
                                                                                               : VerticalMerge::continues;
          }
          return true;
        });
        if (!walked) return walked.take_error();
      } else if (name == "p") {
        // Copied before skip reads on and changes t. The stored range runs from the start tag
        // through the end tag.
        const std::size_t begin = t.begin;
        auto paragraph_end = skip(t);
        if (!paragraph_end) return paragraph_end.take_error();
        cell.paragraphs.push_back({begin, *paragraph_end});
      } else if (name == "tbl") {
        cell.nested_table = true;
        if (auto skipped = skip(t); !skipped) return skipped.take_error();
      }
      return true;
    });
    if (!end) return end.take_error();
    cell.range.end = *end;
    return cell;
  }

  XmlReader reader_;
  std::vector<DirectoryTable> tables_;
};

}  // namespace

bool DirectoryTable::has_rows_in_content_controls() const {
  return std::any_of(rows.begin(), rows.end(), [](const DirectoryRow& row) { return row.in_content_control; });
}

Result<std::vector<DirectoryTable>> read_table_directory(std::string_view document_xml) {
  return DirectoryReader(document_xml).read();
}

// The pointer refers into the caller's vector, so it lasts only while that vector lives and is not
// resized.
Result<const DirectoryTable*> find_directory_table(const std::vector<DirectoryTable>& tables, std::uint32_t index) {
  if (tables.empty()) return make_error("El documento no tiene tablas.");
  if (index < tables.size()) return &tables[index];
  const std::string prefix = "No existe la tabla " + std::to_string(index) + ": el documento tiene ";
  if (tables.size() == 1) return make_error(prefix + "una sola tabla (índice 0).");
  return make_error(prefix + std::to_string(tables.size()) + " tablas (índices 0 a " +
                    std::to_string(tables.size() - 1) + ").");
}

// The last index is computed as a signed number, so a table with no rows reads "0 a -1" instead of
// a huge wrapped value.
std::string missing_row_message(std::uint32_t table, std::uint32_t row, std::size_t rows) {
  return "No existe la fila " + std::to_string(row) + " en la tabla " + std::to_string(table) + ": tiene " +
         std::to_string(rows) + " filas (índices 0 a " + std::to_string(static_cast<std::int64_t>(rows) - 1) + ").";
}

}  // namespace docx::edit

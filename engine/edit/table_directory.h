#pragma once
// The body's tables as the table operations address them: table, row and grid column.
// Built from the document part on every call, so it always matches the XML being edited.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_types.h"
#include "result.h"

namespace docx::edit {

enum class VerticalMerge { none, restart, continues };

struct DirectoryCell {
  ByteRange range;
  std::uint32_t grid_start = 0;
  std::uint32_t span = 1;
  VerticalMerge merge = VerticalMerge::none;
  bool h_merge = false;
  bool nested_table = false;
  std::vector<ByteRange> paragraphs;  // the cell's own p elements (not those of nested tables)

  bool covers(std::uint32_t column) const { return column >= grid_start && column - grid_start < span; }
};

struct DirectoryRow {
  ByteRange range;
  bool in_content_control = false;
  std::vector<DirectoryCell> cells;
};

struct DirectoryTable {
  ByteRange range;
  std::uint32_t columns = 0;
  std::vector<DirectoryRow> rows;

  bool has_rows_in_content_controls() const;
};

// Tables reached from w:body without entering paragraphs or other tables; content
// controls and other wrappers between are entered. XML errors fail with "XML error: ".
Result<std::vector<DirectoryTable>> read_table_directory(std::string_view document_xml);

// The table with that index, or the message that explains which indices exist.
Result<const DirectoryTable*> find_directory_table(const std::vector<DirectoryTable>& tables, std::uint32_t index);

std::string missing_row_message(std::uint32_t table, std::uint32_t row, std::size_t rows);

}  // namespace docx::edit

#pragma once
// Editing existing body tables by table index, row index and grid column: one cell's
// text, rows inserted after a model row, rows deleted, and the table directory listing.
// Every refusal names the coordinates so a caller can correct its request. Each edit is
// one undo step whose selection after is the selection it was given.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

Status set_table_cell(Package& package, ModelCache& models, std::uint32_t table, std::uint32_t row,
                      std::uint32_t column, std::string_view text, std::optional<std::string> selection);

// `rows_json`: a list of lists of texts. Answers the InsertResult {"count","first"}.
Result<std::string> insert_table_rows(Package& package, std::uint32_t table, std::uint32_t position,
                                      std::string_view rows_json, std::optional<std::uint32_t> source_row,
                                      std::optional<std::string> selection);

Status delete_table_rows(Package& package, std::uint32_t table, std::uint32_t row, std::uint32_t count,
                         std::optional<std::string> selection);

// The TableDirectoryEntry list; changes nothing.
Result<std::string> table_directory_json(const Package& package, ModelCache& models);

}  // namespace docx::edit

#pragma once
// Writing a table cell's text over its paragraphs: the common prefix and suffix stay where
// they are, paragraph boundaries inside the changed stretch are dropped (their paragraphs
// merge into the one before) and every kept paragraph is rewritten with its new text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

// The new text of each old paragraph, or nothing for a paragraph that merges away.
std::vector<std::optional<std::u32string>> spread_cell_text(const std::vector<std::u32string>& old_paragraphs,
                                                            std::u32string_view new_text);

// Body table `table`, row `row`, cell `column` (w:tr and w:tc in order). Writes the
// document part once; runs inside the caller's edit call.
// The cell-text rule over given paragraphs of the document part (`xml` is its text, the
// locations those of `model`, in order); writes the part once when anything changed.
Status write_paragraphs_text(Package& package, const DocumentModel& model, std::string_view xml,
                             const std::vector<const ParagraphLocation*>& locations, std::string_view text);

Status write_table_cell_text(Package& package, ModelCache& models, std::uint32_t table, std::uint32_t row,
                             std::uint32_t column, std::string_view text);

}  // namespace docx::edit

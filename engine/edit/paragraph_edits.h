#pragma once
// The session operations that rewrite paragraphs directly. Each is one undo step (without
// a selection); a failure leaves parts and history as they were.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/paragraph_rewrite.h"
#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

struct ParagraphUpdate {
  std::uint32_t index = 0;
  std::u32string text;
  std::optional<std::vector<RunFormat>> formats;
  std::optional<std::string> alignment;
};

// Body-only lists are rewritten in one pass over the document part; others one by one in
// the parts that hold them. Runs inside the caller's edit call.
Status apply_paragraph_updates(Package& package, ModelCache& models, const std::vector<ParagraphUpdate>& updates);

Status update_paragraph(Package& package, ModelCache& models, std::uint32_t index, std::string_view text);
Status update_paragraph_rich(Package& package, ModelCache& models, std::uint32_t index, std::string_view text,
                             std::string_view alignment, std::string_view color, bool bold, bool italic);
Status update_paragraph_runs(Package& package, ModelCache& models, std::uint32_t index, std::string_view runs_json,
                             std::optional<std::string_view> alignment);
Status update_paragraphs_runs(Package& package, ModelCache& models, std::string_view updates_json);
Status replace_text(Package& package, ModelCache& models, std::uint32_t index, std::uint32_t start, std::uint32_t end,
                    std::string_view text);
Status update_table_cell(Package& package, ModelCache& models, std::uint32_t table, std::uint32_t row,
                         std::uint32_t column, std::string_view text);

}  // namespace docx::edit

#pragma once
// Replacing a run of whole body paragraphs (with the tables and content controls wholly
// between them) by new paragraphs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

// The export: one undo step with `selection`; the InsertResult caret becomes the step's
// selection after.
Result<std::string> replace_paragraphs(Package& package, ModelCache& models, std::uint32_t first,
                                       std::uint32_t last, std::string_view paragraphs_json,
                                       std::optional<std::string> selection);

// "El rango 2–4 no existe en el documento."
std::string missing_range_message(std::uint32_t first, std::uint32_t last);

}  // namespace docx::edit

#pragma once
// The four paragraph styles inserted paragraphs may carry (Title, Heading1, Heading2,
// Heading3): the identifier the document already uses for one, or its definition added to
// the style sheet.
#include <string>
#include <string_view>

#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

// The identifier to write as w:pStyle. Adds the definition to word/styles.xml when the
// document has none and re-reads the style sheet then. Runs inside the caller's edit call.
Result<std::string> heading_style_id(Package& package, ModelCache& models, std::string_view style);

}  // namespace docx::edit

#pragma once
// The paragraphs of a .docx file as the document engine reads them (body and tables),
// for the search index.
#include <optional>
#include <string_view>
#include <vector>

#include "library/passages.h"

namespace quillory::backend {

// nullopt when the engine cannot open the file.
std::optional<std::vector<SourceParagraph>> docx_paragraphs(std::string_view bytes);

}  // namespace quillory::backend

#pragma once
// Readable text from a page's markup, for the model: scripts, styles and markup dropped,
// block elements on their own lines, common entities decoded, blank runs collapsed.
#include <string>
#include <string_view>

namespace quillory::backend {

std::string html_to_text(std::string_view html);
std::string html_title(std::string_view html);

}  // namespace quillory::backend

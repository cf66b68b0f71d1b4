#pragma once
// Small pieces of body XML shared by the insertion, range and section operations: whether a
// fragment closes everything it opens, and editing a paragraph's properties in place.
#include <functional>
#include <string>
#include <string_view>

#include "edit/xml_children.h"
#include "result.h"

namespace docx::edit {

// Reading the fragment's tags in order, the depth never goes below 0 and ends at 0; a
// fragment that cannot be read is not balanced.
bool is_balanced_fragment(std::string_view fragment);

// The paragraph element with its w:pPr (created as its first child when missing) changed by
// `change`; children keep schema order through PropertyElement::set. A self-closing
// paragraph is opened. When nothing changes the element comes back as it was.
Result<std::string> edit_paragraph_properties(std::string_view element,
                                              const std::function<void(PropertyElement&)>& change);

}  // namespace docx::edit

#pragma once
// One element split into its start tag's name and attributes and its direct child
// elements, for the edits that rebuild an element from some of its children.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/xml_reader.h"
#include "result.h"

namespace docx::edit {

struct ChildElement {
  std::string_view local;
  std::string_view bytes;  // the whole child element
};

struct ElementParts {
  std::string_view text;   // the whole element
  std::string_view start;  // its start (or empty) tag
  std::string name;
  std::vector<XmlAttribute> attributes;  // views into `text`
  std::vector<ChildElement> children;

  std::optional<std::string_view> child(std::string_view local) const;
};

// XML errors fail with "XML error: " and the reader's message.
Result<ElementParts> element_parts(std::string_view element);

// The start or empty tag at the head of `element` with the attribute set to `escaped_value`
// (added at the end of the tag when missing); the rest of the element is unchanged.
Result<std::string> with_attribute(std::string_view element, std::string_view qualified_name,
                                   std::string_view escaped_value);

}  // namespace docx::edit

/*
 * Checks and edits small pieces of body XML as text, reading them with XmlReader and copying the
 * bytes that do not change. The balance check only follows the nesting of tags. The property edit
 * cuts a paragraph into start tag, properties, remaining content and end tag, hands the parsed
 * properties to the caller's callback and joins the pieces again.
 */
#include "edit/block_xml.h"

#include <cstdint>

#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx::edit {

// The wrapper gives the reader a single root. Its start tag is skipped but its end tag is counted,
// so a balanced fragment finishes at -1: a w:p holding a w:r, both with end tags, runs 1, 2, 1, 0,
// -1. Self-closing elements do not count, and an empty fragment is balanced.
bool is_balanced_fragment(std::string_view fragment) {
  const std::string wrapped = "<x>" + std::string(fragment) + "</x>";
  XmlReader reader(wrapped);
  std::int64_t depth = 0;
  bool first = true;
  while (true) {
    auto token = reader.next();
    // The wrapper's end tag fails to match when the fragment closes more than it opens.
    if (!token) return false;
    if (*token == nullptr) return depth == -1;
    const XmlToken& t = **token;
    if (first) {
      first = false;
      continue;
    }
    if (t.kind == XmlTokenKind::start_element) ++depth;
    if (t.kind == XmlTokenKind::end_element && --depth < -1) return false;
  }
}

Result<std::string> edit_paragraph_properties(std::string_view element,
                                              const std::function<void(PropertyElement&)>& change) {
  XmlReader reader(element);
  auto root = reader.next();
  if (!root) return make_error("XML error: " + root.message());
  if (*root == nullptr || !(*root)->is_element_start() || local_name((*root)->name) != "p") {
    return make_error("El fragmento no es un párrafo.");
  }
  const std::string name((*root)->name);
  const std::string prefix = prefix_of(name);
  std::string start(element.substr((*root)->begin, (*root)->end - (*root)->begin));
  std::string rest, end_tag;
  std::string properties_text;
  if ((*root)->kind == XmlTokenKind::empty_element) {
    // Drops the two characters that close the empty tag and ends it as a normal start tag, so that
    // properties can go inside.
    start.erase(start.size() - 2);
    start += ">";
    end_tag = "</" + name + ">";
  } else {
    const std::size_t content = (*root)->end;
    // The element is one whole paragraph, so the last end tag in it is the paragraph's own.
    const std::size_t close = element.rfind("</");
    if (close == std::string_view::npos || close < content) return make_error("XML error: paragraph without an end tag");
    end_tag = std::string(element.substr(close));
    std::size_t after_properties = content;
    auto child = reader.next();
    while (child && *child != nullptr && (*child)->kind == XmlTokenKind::text &&
           (*child)->content.find_first_not_of(" \t\r\n") == std::string_view::npos) {
      child = reader.next();
    }
    if (child && *child != nullptr && (*child)->is_element_start() && local_name((*child)->name) == "pPr") {
      auto end = element_end(element, (*child)->begin);
      if (!end) return make_error("XML error: " + end.message());
      properties_text = std::string(element.substr((*child)->begin, *end - (*child)->begin));
      after_properties = *end;
      // Blanks found before the w:pPr move behind it, because the result puts the properties
      // straight after the start tag.
      rest = std::string(element.substr(content, (*child)->begin - content));
    }
    rest += std::string(element.substr(after_properties, close - after_properties));
  }
  auto properties = properties_text.empty() ? Result<PropertyElement>(PropertyElement::make(qualified(prefix, "pPr")))
                                            : PropertyElement::parse(properties_text);
  if (!properties) return make_error("XML error: " + properties.message());
  // Both sides of the comparison come from str(), so a difference between the source bytes and the
  // serialized form does not count as a change.
  const std::string before = properties_text.empty() ? std::string() : properties->str();
  change(*properties);
  // A new w:pPr that stays empty is left out, but an existing one that the callback empties is
  // still written.
  const std::string after = properties->empty() && properties_text.empty() ? std::string() : properties->str();
  if (after == before) return std::string(element);
  return start + after + rest + end_tag;
}

}  // namespace docx::edit

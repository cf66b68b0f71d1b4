/*
 * Splits one XML element into its start tag and direct children in a single forward read, and sets
 * an attribute by editing text at the offsets that read gave. The views point into the caller's
 * string, so a result is usable only while that string lives unchanged.
 */
#include "edit/element_parts.h"

#include "edit/xml_children.h"
#include "package/xml.h"

namespace docx::edit {

std::optional<std::string_view> ElementParts::child(std::string_view local) const {
  for (const ChildElement& c : children) {
    if (c.local == local) return c.bytes;
  }
  return std::nullopt;
}

Result<ElementParts> element_parts(std::string_view element) {
  XmlReader reader(element);
  ElementParts out;
  out.text = element;
  auto first = reader.next();
  if (!first) return make_error("XML error: " + first.message());
  if (*first == nullptr || !(*first)->is_element_start()) return make_error("XML error: not an element");
  out.start = element.substr((*first)->begin, (*first)->end - (*first)->begin);
  out.name = std::string((*first)->name);
  out.attributes = (*first)->attributes;
  if ((*first)->kind == XmlTokenKind::empty_element) return out;
  while (true) {
    auto token = reader.next();
    if (!token) return make_error("XML error: " + token.message());
    if (*token == nullptr) return make_error("XML error: element without an end");
    const XmlToken& t = **token;
    if (t.depth == 0) return out;  // the element's end tag
    // Depth 0 is the element itself, so only starts at depth 1 are children; deeper ones already
    // lie within a recorded child's bytes.
    if (t.depth != 1 || !t.is_element_start()) continue;
    auto end = element_end(element, t.begin);
    if (!end) return make_error("XML error: " + end.message());
    out.children.push_back({local_name(t.name), element.substr(t.begin, *end - t.begin)});
  }
}

Result<std::string> with_attribute(std::string_view element, std::string_view qualified_name,
                                   std::string_view escaped_value) {
  auto parts = element_parts(element);
  if (!parts) return parts.take_error();
  std::string out(element);
  for (const XmlAttribute& attribute : parts->attributes) {
    // The prefix counts here, unlike in child(), which compares local names.
    if (attribute.name != qualified_name) continue;
    out.replace(attribute.value_offset, attribute.raw_value.size(), escaped_value);
    return out;
  }
  // Steps back over the tag's closing characters: "<w:p/>" has 6 bytes, so the attribute goes in
  // at 4, before the slash.
  const std::size_t close = parts->start.size() - (parts->start.ends_with("/>") ? 2 : 1);
  out.insert(close, " " + std::string(qualified_name) + "=\"" + std::string(escaped_value) + "\"");
  return out;
}

}  // namespace docx::edit

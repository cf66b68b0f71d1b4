#pragma once
// XML helpers of the package layer and an escaping writer for rewritten parts.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/xml_reader.h"
#include "result.h"

namespace docx {

// The name without its namespace prefix: the text after the first colon, or the whole name.
std::string_view local_name(std::string_view name);

// The value of the element's first attribute with this local name, entities resolved.
std::optional<std::string> attribute_value(const XmlToken& element, std::string_view local);

// Calls visit with each start or empty element in document order until it returns false.
// Fails on the first XML error met before stopping.
Status for_each_element(std::string_view text, const std::function<bool(const XmlToken&)>& visit);

// Id -> Target of every Relationship element that carries an Id. Unreadable XML fails.
Result<std::map<std::string, std::string>> read_relationships(std::string_view text);

// Places the insertion just before the last closing tag of the element named `tag`; when
// the element is self-closing it is opened around the insertion instead. Fails (Spanish
// message) when no such element exists or the text is not well-formed XML.
Result<std::string> insert_before_closing_tag(std::string_view text, std::string_view tag,
                                              std::string_view insertion);

// One byte range of a part's text and what replaces it.
struct Splice {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string replacement;
};

// Replaces the ranges and copies every other byte unchanged. Ranges must lie inside the
// text, in order, without overlapping (touching is fine).
Result<std::string> apply_splices(std::string_view text, const std::vector<Splice>& splices);

std::string xml_escape_text(std::string_view text);
std::string xml_escape_attribute(std::string_view value);

using XmlAttributeList = std::vector<std::pair<std::string_view, std::string_view>>;

// Builds XML text. Values given to start/empty/text are escaped; raw() copies bytes as they are
// (used to pass untouched token ranges through).
class XmlWriter {
 public:
  XmlWriter& raw(std::string_view bytes);
  XmlWriter& start(std::string_view name, const XmlAttributeList& attributes = {});
  XmlWriter& empty(std::string_view name, const XmlAttributeList& attributes = {});
  XmlWriter& end(std::string_view name);
  XmlWriter& text(std::string_view text);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void open_tag(std::string_view name, const XmlAttributeList& attributes);
  std::string out_;
};

}  // namespace docx

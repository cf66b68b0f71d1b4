#pragma once
// A pull tokenizer over a part's bytes. Every token carries its byte range, and the ranges
// of successive tokens tile the input, so an edit can splice some ranges and copy the rest
// unchanged. Start, end and empty elements stay apart. A DOCTYPE is refused (no entity
// can be declared, so none is expanded) and nesting depth is limited.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace docx {

enum class XmlTokenKind {
  declaration,             // <?xml ...?>
  processing_instruction,  // <?target ...?>
  comment,                 // <!-- ... -->
  cdata,                   // <![CDATA[ ... ]]>
  text,                    // character data between markup, entities unresolved
  start_element,           // <name ...>
  end_element,             // </name>
  empty_element,           // <name .../>
};

struct XmlAttribute {
  std::string_view name;       // qualified name as written
  std::string_view raw_value;  // between the quotes, entities unresolved
  std::size_t value_offset = 0;  // byte offset of raw_value in the document
};

struct XmlToken {
  XmlTokenKind kind = XmlTokenKind::text;
  std::size_t begin = 0;  // byte range [begin, end) in the document
  std::size_t end = 0;
  std::string_view name;     // elements: qualified name; processing instructions: target
  std::string_view content;  // text, comment, CDATA and instruction bodies, raw
  std::vector<XmlAttribute> attributes;  // start and empty elements
  std::size_t depth = 0;  // open elements around the token (an element's own start: outside it)

  bool is_element_start() const {
    return kind == XmlTokenKind::start_element || kind == XmlTokenKind::empty_element;
  }
};

inline constexpr std::size_t kDefaultMaxXmlDepth = 256;

class XmlReader {
 public:
  explicit XmlReader(std::string_view document, std::size_t max_depth = kDefaultMaxXmlDepth);
  // Reads only document[begin, end), a run of whole elements found `depth` elements deep:
  // tokens keep their offsets and depths in the document, and the run must close every
  // element it opens and none that it did not.
  XmlReader(std::string_view document, std::size_t begin, std::size_t end, std::size_t depth,
            std::size_t max_depth = kDefaultMaxXmlDepth);

  // The next token, or nullptr at the end of a well-formed document. The token stays valid
  // until the next call. After an error the reader stays failed.
  Result<const XmlToken*> next();

  std::string_view document() const { return doc_; }
  std::size_t offset() const { return pos_; }

 private:
  Error fail(std::size_t at, const std::string& what);
  Result<const XmlToken*> read_markup();
  Result<const XmlToken*> read_text();
  Result<const XmlToken*> read_element(bool closing);
  Result<const XmlToken*> read_delimited(XmlTokenKind kind, std::size_t skip, std::string_view close);
  Status read_attributes(std::size_t& p);
  Status check_entities(std::string_view raw, std::size_t at);

  std::string_view doc_;
  std::size_t pos_ = 0;
  std::size_t max_depth_;
  std::vector<std::string_view> open_;
  std::size_t outer_depth_ = 0;  // elements open around the part read
  XmlToken token_;
  bool failed_ = false;
  std::string failure_;
};

// Resolves the five predefined entities and character references of text that the reader
// has accepted (anything else is copied unchanged).
std::string xml_unescape(std::string_view raw);

}  // namespace docx

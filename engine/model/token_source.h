#pragma once
// A stream of XML tokens the model readers pull from: a plain reader, or the paragraph
// enumerator, which numbers the story's paragraphs as they pass.
#include <string_view>

#include "package/xml_reader.h"
#include "result.h"

namespace docx {

class XmlTokenSource {
 public:
  virtual ~XmlTokenSource() = default;
  // The next token, nullptr at the end, or the XML error.
  virtual Result<const XmlToken*> next() = 0;
};

class ReaderTokenSource final : public XmlTokenSource {
 public:
  explicit ReaderTokenSource(std::string_view text) : reader_(text) {}
  Result<const XmlToken*> next() override { return reader_.next(); }
  XmlReader& reader() { return reader_; }

 private:
  XmlReader reader_;
};

// Consumes the content of an element whose start token was just read, up to and including
// its end tag. Nothing to do for an empty element. Returns the end offset of the element.
Result<std::size_t> skip_element(XmlTokenSource& source, const XmlToken& start);

}  // namespace docx

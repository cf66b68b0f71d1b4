#pragma once
// A stream of XML tokens the model readers pull from: a plain reader, or the paragraph
// enumerator, which numbers the story's paragraphs as they pass.
#include <cstddef>
#include <limits>
#include <string>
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

// The depth of an element the reader is inside of, or nothing. (A plain value rather than
// std::optional, which some compilers wrongly report as read uninitialised.)
class DepthMark {
 public:
  DepthMark& operator=(std::size_t depth) {
    depth_ = depth;
    return *this;
  }
  explicit operator bool() const { return depth_ != kNone; }
  std::size_t operator*() const { return depth_; }
  void reset() { depth_ = kNone; }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t depth_ = kNone;
};

// Walks the content of an element whose start tag was just read, up to its end tag. A start
// element handed out whose content the caller reads itself (with a sub-reader or skip())
// must be marked consumed, so the walk still ends at the right end tag.
class ElementWalker {
 public:
  explicit ElementWalker(XmlTokenSource& source) : source_(source) {}
  // The next token inside the element, or null after its end tag, at the end or an error.
  const XmlToken* next();
  void mark_consumed() { pending_start_ = false; }
  // Skips the content of the start element just handed out.
  void skip(const XmlToken& start);
  // End offset of the last token read (the element's end tag once next() gave null).
  std::size_t last_end() const { return last_end_; }

 private:
  XmlTokenSource& source_;
  std::size_t level_ = 0;
  bool pending_start_ = false;
  bool done_ = false;
  std::size_t last_end_ = 0;
};

// The character data (text and CDATA, entities resolved) of the element whose start tag was
// just read, up to its end tag; empty for an empty element.
std::string element_text(XmlTokenSource& source, const XmlToken& start);

// Consumes the content of an element whose start token was just read, up to and including
// its end tag. Nothing to do for an empty element. Returns the end offset of the element.
Result<std::size_t> skip_element(XmlTokenSource& source, const XmlToken& start);

}  // namespace docx

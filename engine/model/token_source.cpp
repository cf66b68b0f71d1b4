/*
 * Walks, skips or collects the content of an element whose start tag was just read. ElementWalker
 * counts open levels itself, while skip_element compares token depths. Both consume the element's
 * end tag.
 */
#include "model/token_source.h"

namespace docx {

Result<std::size_t> skip_element(XmlTokenSource& source, const XmlToken& start) {
  if (start.kind != XmlTokenKind::start_element) return start.end;
  const std::size_t depth = start.depth;  // the token is overwritten by the next read
  while (true) {
    auto token = source.next();
    if (!token) return token.take_error();
    if (*token == nullptr) return make_error("element is not closed");
    const XmlToken& t = **token;
    if (t.kind == XmlTokenKind::end_element && t.depth == depth) return t.end;
  }
}

const XmlToken* ElementWalker::next() {
  // The level rises only on the following call, which gives the caller time to call
  // mark_consumed() after reading the content itself.
  if (pending_start_) ++level_;
  pending_start_ = false;
  if (done_) return nullptr;
  auto token = source_.next();
  if (!token || *token == nullptr) {
    done_ = true;
    return nullptr;
  }
  const XmlToken* t = *token;
  last_end_ = t->end;
  if (t->kind == XmlTokenKind::end_element) {
    // At level 0 this end tag belongs to the walked element, not to a child.
    if (level_ == 0) {
      done_ = true;
      return nullptr;
    }
    --level_;
  }
  pending_start_ = t->kind == XmlTokenKind::start_element;
  return t;
}

void ElementWalker::skip(const XmlToken& start) {
  if (start.kind != XmlTokenKind::start_element) return;
  // skip_element also takes the end tag, so counting this start would leave the level one too
  // high.
  mark_consumed();
  if (auto end = skip_element(source_, start)) {
    last_end_ = *end;
  } else {
    done_ = true;
  }
}

std::string element_text(XmlTokenSource& source, const XmlToken& start) {
  std::string text;
  if (start.kind != XmlTokenKind::start_element) return text;
  ElementWalker walker(source);
  while (const XmlToken* t = walker.next()) {
    if (t->kind == XmlTokenKind::text) text += xml_unescape(t->content);
    if (t->kind == XmlTokenKind::cdata) text += t->content;
  }
  return text;
}

}  // namespace docx

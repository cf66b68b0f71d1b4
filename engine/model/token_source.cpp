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

}  // namespace docx

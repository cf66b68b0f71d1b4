/*
 * Cuts XML text into tokens on demand and resolves entity references afterwards, on request. A
 * call to next() looks at the byte at pos_, hands over to a text or markup routine, and that
 * routine fills the one shared token_ and moves pos_ to the token's end. The stack open_ holds the
 * names of open elements, so end tags can be matched and depth measured. Names, contents and
 * attribute values are views into the document, which must therefore outlive the tokens.
 * References are checked while reading but left as written; xml_unescape resolves them later with
 * the same two helpers.
 */
#include "package/xml_reader.h"

#include <algorithm>
#include <cstdint>

#include "package/text_encoding.h"

namespace docx {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Works by exclusion: bytes above 0x7F pass, so UTF-8 names stay whole, and so does ':', which
// keeps a prefix as part of the name.
bool is_name_char(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '/': case '>': case '<': case '=':
    case '"': case '\'': case '!': case '?': case '&': case ';':
      return false;
    default:
      return true;
  }
}

// The first size test keeps the subtraction from wrapping and compare() from throwing when `at`
// lies past the end.
bool starts_with_at(std::string_view s, std::size_t at, std::string_view prefix) {
  return s.size() >= at && s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

// Leaves out NUL, most control characters, the surrogates 0xD800 to 0xDFFF, and 0xFFFE and 0xFFFF,
// so what is accepted can be encoded as UTF-8.
bool valid_code_point(std::uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Parses "#123" or "#x1F" (without & and ;); nothing when malformed or not a valid character.
std::optional<std::uint32_t> char_reference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  // Eight digits cannot overflow 32 bits: the largest values are 0xFFFFFFFF in hex and 99999999 in
  // decimal.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t cp = 0;
  for (char c : digits) {
    std::uint32_t d = 0;
    if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    // For "#x41" cp becomes 4, then 4 * 16 + 1 = 65, the letter A.
    cp = cp * (hex ? 16u : 10u) + d;
  }
  if (!valid_code_point(cp)) return std::nullopt;
  return cp;
}

// Both check_entities and xml_unescape call this, so the names accepted while reading are the ones
// resolved later.
std::optional<char> predefined_entity(std::string_view body) {
  if (body == "lt") return '<';
  if (body == "gt") return '>';
  if (body == "amp") return '&';
  if (body == "quot") return '"';
  if (body == "apos") return '\'';
  return std::nullopt;
}

}  // namespace

XmlReader::XmlReader(std::string_view document, std::size_t max_depth)
    : doc_(document), max_depth_(max_depth) {}

// Cuts the document at `end` but not at `begin`, so offsets still count from byte 0. open_ starts
// with `depth` empty names as placeholders for the enclosing elements: they count towards depth
// and the limit, while outer_depth_ keeps end tags from popping them. pos_ is clamped against
// doc_, which relies on doc_ being declared first.
XmlReader::XmlReader(std::string_view document, std::size_t begin, std::size_t end, std::size_t depth,
                     std::size_t max_depth)
    : doc_(document.substr(0, std::min(end, document.size()))),
      pos_(std::min(begin, doc_.size())),
      max_depth_(max_depth),
      open_(depth),
      outer_depth_(depth) {}

// Puts the reader in its final state: failed_ is never reset, and next() repeats the stored
// message from then on.
Error XmlReader::fail(std::size_t at, const std::string& what) {
  failed_ = true;
  failure_ = "XML error at byte " + std::to_string(at) + ": " + what;
  return Error{failure_, {}, at};
}

Result<const XmlToken*> XmlReader::next() {
  if (failed_) return Error{failure_, {}, pos_};
  if (pos_ >= doc_.size()) {
    // Running out of input is a clean end only if the elements opened during this read were closed
    // again; placeholders do not count as unclosed.
    if (open_.size() != outer_depth_) return fail(pos_, "element <" + std::string(open_.back()) + "> is not closed");
    return static_cast<const XmlToken*>(nullptr);
  }
  // token_ is reused, so leftovers of the previous token must go. Clearing the vector also keeps
  // its capacity for the next element.
  token_.attributes.clear();
  token_.name = {};
  token_.content = {};
  token_.begin = pos_;
  token_.depth = open_.size();
  return doc_[pos_] == '<' ? read_markup() : read_text();
}

Result<const XmlToken*> XmlReader::read_text() {
  std::size_t end = doc_.find('<', pos_);
  if (end == std::string_view::npos) end = doc_.size();
  token_.kind = XmlTokenKind::text;
  token_.content = doc_.substr(pos_, end - pos_);
  // Checked before pos_ moves, with pos_ as the base, so an error gives the reference's offset in
  // the document.
  if (auto ok = check_entities(token_.content, pos_); !ok) return ok.take_error();
  pos_ = token_.end = end;
  return &token_;
}

Result<const XmlToken*> XmlReader::read_markup() {
  // Order matters from here on: the specific "<!" forms must be tried before the general "<!"
  // refusal, and elements come last.
  if (starts_with_at(doc_, pos_, "<!--")) return read_delimited(XmlTokenKind::comment, 4, "-->");
  if (starts_with_at(doc_, pos_, "<![CDATA[")) {
    if (open_.empty()) return fail(pos_, "CDATA section outside the root element");
    return read_delimited(XmlTokenKind::cdata, 9, "]]>");
  }
  if (starts_with_at(doc_, pos_, "<!DOCTYPE")) return fail(pos_, "DOCTYPE is not allowed");
  if (starts_with_at(doc_, pos_, "<!")) return fail(pos_, "unsupported markup declaration");
  if (starts_with_at(doc_, pos_, "<?")) {
    // read_delimited returns a pointer to token_, so the changes made to token_ below show through
    // `token`.
    auto token = read_delimited(XmlTokenKind::processing_instruction, 2, "?>");
    if (!token) return token;
    std::size_t n = 0;
    while (n < token_.content.size() && is_name_char(token_.content[n])) ++n;
    token_.name = token_.content.substr(0, n);
    if (token_.name.empty()) return fail(token_.begin, "processing instruction without a target");
    // Takes off the target alone; the space after it stays, so "<?p d?>" has the content " d".
    token_.content.remove_prefix(n);
    if (token_.name == "xml") {
      if (token_.begin != 0) return fail(token_.begin, "XML declaration not at the start");
      token_.kind = XmlTokenKind::declaration;
    }
    return token;
  }
  return read_element(starts_with_at(doc_, pos_, "</"));
}

Result<const XmlToken*> XmlReader::read_delimited(XmlTokenKind kind, std::size_t skip,
                                                  std::string_view close) {
  // The search starts behind the opening mark, so its characters cannot serve as the closing one:
  // "<!-->" is unterminated, because its dashes belong to "<!--".
  const std::size_t body = pos_ + skip;
  const std::size_t end = doc_.find(close, body);
  if (end == std::string_view::npos) return fail(pos_, "unterminated markup");
  token_.kind = kind;
  token_.content = doc_.substr(body, end - body);
  pos_ = token_.end = end + close.size();
  return &token_;
}

Result<const XmlToken*> XmlReader::read_element(bool closing) {
  std::size_t p = pos_ + (closing ? 2 : 1);
  const std::size_t name_start = p;
  while (p < doc_.size() && is_name_char(doc_[p])) ++p;
  token_.name = doc_.substr(name_start, p - name_start);
  if (token_.name.empty()) return fail(pos_, "element without a name");
  if (closing) {
    while (p < doc_.size() && is_space(doc_[p])) ++p;
    if (p >= doc_.size() || doc_[p] != '>') return fail(pos_, "malformed end tag");
    // The size test comes first: it protects back() on an empty stack and stops a partial read
    // from closing an element that it did not open.
    if (open_.size() <= outer_depth_ || open_.back() != token_.name) {
      return fail(pos_, "unexpected end tag </" + std::string(token_.name) + ">");
    }
    open_.pop_back();
    token_.kind = XmlTokenKind::end_element;
    // Taken again after the pop, so an end tag reports the same depth as its start tag: both are 0
    // in "<a></a>".
    token_.depth = open_.size();
    pos_ = token_.end = p + 1;
    return &token_;
  }
  if (auto ok = read_attributes(p); !ok) return ok.take_error();
  if (starts_with_at(doc_, p, "/>")) {
    token_.kind = XmlTokenKind::empty_element;
    pos_ = token_.end = p + 2;
    return &token_;
  }
  if (p >= doc_.size() || doc_[p] != '>') return fail(pos_, "malformed start tag");
  // Tested before the push, so max_depth_ elements may be open at once and the next start tag
  // fails. Empty elements are not pushed and do not reach this test.
  if (open_.size() >= max_depth_) return fail(pos_, "elements nested too deeply");
  open_.push_back(token_.name);
  token_.kind = XmlTokenKind::start_element;
  pos_ = token_.end = p + 1;
  return &token_;
}

// Expects p just after the element name and leaves it on the '>' or '/' that ends the attributes.
// The caller decides whether that makes a proper tag end, so "<a/b>" fails there.
Status XmlReader::read_attributes(std::size_t& p) {
  while (true) {
    const std::size_t before_space = p;
    while (p < doc_.size() && is_space(doc_[p])) ++p;
    if (p >= doc_.size()) return fail(token_.begin, "unterminated start tag");
    if (doc_[p] == '>' || doc_[p] == '/') return Ok{};
    // No space was skipped, so something touches the name or the previous value, as y does in
    // x="1"y="2".
    if (p == before_space) return fail(p, "missing space before attribute");
    const std::size_t name_start = p;
    while (p < doc_.size() && is_name_char(doc_[p])) ++p;
    const std::string_view name = doc_.substr(name_start, p - name_start);
    if (name.empty()) return fail(p, "malformed attribute");
    while (p < doc_.size() && is_space(doc_[p])) ++p;
    if (p >= doc_.size() || doc_[p] != '=') return fail(p, "attribute without a value");
    ++p;
    while (p < doc_.size() && is_space(doc_[p])) ++p;
    if (p >= doc_.size() || (doc_[p] != '"' && doc_[p] != '\'')) return fail(p, "unquoted attribute value");
    const char quote = doc_[p++];
    // Searches for the same quote that opened the value, so the other kind may appear inside it.
    const std::size_t value_end = doc_.find(quote, p);
    if (value_end == std::string_view::npos) return fail(name_start, "unterminated attribute value");
    const std::string_view value = doc_.substr(p, value_end - p);
    if (value.find('<') != std::string_view::npos) return fail(p, "'<' in attribute value");
    if (auto ok = check_entities(value, p); !ok) return ok;
    // Names are compared as written, prefix included. The scan is linear over the attributes read
    // so far.
    for (const XmlAttribute& a : token_.attributes) {
      if (a.name == name) return fail(name_start, "duplicate attribute " + std::string(name));
    }
    token_.attributes.push_back(XmlAttribute{name, value, p});
    p = value_end + 1;
  }
}

// `at` is the document offset of raw[0], so errors point at the '&' itself. On success nothing is
// changed or stored.
Status XmlReader::check_entities(std::string_view raw, std::size_t at) {
  for (std::size_t amp = raw.find('&'); amp != std::string_view::npos; amp = raw.find('&', amp + 1)) {
    const std::size_t semi = raw.find(';', amp);
    if (semi == std::string_view::npos) return fail(at + amp, "unterminated entity reference");
    const std::string_view body = raw.substr(amp + 1, semi - amp - 1);
    if (!predefined_entity(body) && !char_reference(body)) {
      // Quotes at most 32 bytes of the name, since a stray '&' may be far from the next ';'.
      return fail(at + amp, "undefined entity &" + std::string(body.substr(0, 32)) + ";");
    }
  }
  return Ok{};
}

std::string xml_unescape(std::string_view raw) {
  std::string out;
  // Enough for the whole result, since a resolved reference is never longer than its written form.
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(raw.substr(i, amp - i));
    const std::size_t semi = raw.find(';', amp);
    if (semi == std::string_view::npos) {
      // No ';' follows, so the tail from this '&' on is copied as it stands after the loop.
      i = amp;
      break;
    }
    const std::string_view body = raw.substr(amp + 1, semi - amp - 1);
    if (auto c = predefined_entity(body)) {
      out.push_back(*c);
    } else if (auto cp = char_reference(body)) {
      append_utf8(out, *cp);
    } else {
      out.append(raw.substr(amp, semi - amp + 1));
    }
    // Continues behind the reference, so output is not scanned again: "&amp;lt;" gives "&lt;" and
    // not "<".
    i = semi + 1;
  }
  out.append(raw.substr(i));
  return out;
}

}  // namespace docx

/*
 * Reads and rewrites part text with as little disturbance as possible. The lookups run XmlReader
 * over the text and stop at its first error, while the two editing functions find or take byte
 * offsets and copy everything outside them verbatim. XmlWriter builds new markup by appending to
 * one string, passing attribute values and text through the shared escape routine. Failures travel
 * back as Status or Result values, and no partly edited text is returned.
 */
#include "package/xml.h"

namespace docx {

std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::optional<std::string> attribute_value(const XmlToken& element, std::string_view local) {
  for (const XmlAttribute& a : element.attributes) {
    if (local_name(a.name) == local) return xml_unescape(a.raw_value);
  }
  return std::nullopt;
}

Status for_each_element(std::string_view text, const std::function<bool(const XmlToken&)>& visit) {
  XmlReader reader(text);
  while (true) {
    auto token = reader.next();
    // The reader has three outcomes: an error, a null token at the end of the text, or a token. A
    // visitor that stops early yields Ok, so errors further on go unnoticed.
    if (!token) return token.take_error();
    if (*token == nullptr) return Ok{};
    if ((*token)->is_element_start() && !visit(**token)) return Ok{};
  }
}

Result<std::map<std::string, std::string>> read_relationships(std::string_view text) {
  std::map<std::string, std::string> out;
  auto read = for_each_element(text, [&](const XmlToken& t) {
    if (local_name(t.name) != "Relationship") return true;
    // emplace keeps the first entry when an Id repeats, and a missing Target is stored as an empty
    // string. Returning true keeps the walk going through the whole text.
    if (auto id = attribute_value(t, "Id")) out.emplace(std::move(*id), attribute_value(t, "Target").value_or(""));
    return true;
  });
  if (!read) return read.take_error();
  return out;
}

Result<std::string> insert_before_closing_tag(std::string_view text, std::string_view tag,
                                              std::string_view insertion) {
  const std::string tag_text(tag);
  XmlReader reader(text);
  std::optional<std::size_t> last_close;
  std::optional<XmlToken> first_empty;
  while (true) {
    auto token = reader.next();
    if (!token) return make_error("<" + tag_text + "> mal formado.");
    if (*token == nullptr) break;
    const XmlToken& t = **token;
    // Compares the full name including its prefix, unlike the lookups above that use local_name.
    // The loop does not stop at a match, because a later closing tag replaces an earlier one and
    // the rest must still be well-formed.
    if (t.name != tag) continue;
    if (t.kind == XmlTokenKind::end_element) last_close = t.begin;
    if (t.kind == XmlTokenKind::empty_element && !first_empty) first_empty = t;
  }
  std::string out;
  out.reserve(text.size() + insertion.size() + tag.size() + 3);
  // A closing tag wins even if a self-closing element of the same name came first.
  if (last_close) {
    out.append(text.substr(0, *last_close)).append(insertion).append(text.substr(*last_close));
    return out;
  }
  if (!first_empty) return make_error("No se encontró <" + tag_text + ">.");
  // "<tag .../>" becomes "<tag ...>" + insertion + "</tag>".
  out.append(text.substr(0, first_empty->end - 2))
      .append(">")
      .append(insertion)
      .append("</")
      .append(tag)
      .append(">")
      .append(text.substr(first_empty->end));
  return out;
}

Result<std::string> apply_splices(std::string_view text, const std::vector<Splice>& splices) {
  std::size_t size = text.size();
  std::size_t previous_end = 0;
  for (const Splice& s : splices) {
    // All ranges are checked before any output is built. The order check also keeps the size
    // arithmetic from going below zero, since no byte is subtracted twice.
    if (s.begin < previous_end || s.end < s.begin || s.end > text.size()) {
      return make_error("byte range " + std::to_string(s.begin) + "-" + std::to_string(s.end) +
                        " is out of order or outside the text");
    }
    previous_end = s.end;
    size = size - (s.end - s.begin) + s.replacement.size();
  }
  std::string out;
  out.reserve(size);
  std::size_t at = 0;
  for (const Splice& s : splices) {
    // An empty range is a pure insertion. On "abcdef", replacing 1-3 with "X" and 3-3 with "Y"
    // gives "aXYdef": the second copy takes zero bytes because the ranges touch.
    out.append(text.substr(at, s.begin - at)).append(s.replacement);
    at = s.end;
  }
  out.append(text.substr(at));
  return out;
}

namespace {

std::string escape(std::string_view s, bool attribute) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': attribute ? out += "&quot;" : out += c; break;
      // Attribute-value normalisation would turn these into spaces.
      case '\t': attribute ? out += "&#9;" : out += c; break;
      case '\n': attribute ? out += "&#10;" : out += c; break;
      // Escaped in text as well, because an XML parser turns a literal carriage return into a line
      // feed.
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string xml_escape_text(std::string_view text) { return escape(text, false); }
std::string xml_escape_attribute(std::string_view value) { return escape(value, true); }

XmlWriter& XmlWriter::raw(std::string_view bytes) {
  out_.append(bytes);
  return *this;
}

// Leaves the tag unfinished so that start and empty can each add their own ending. Names and keys
// are written as given; only values are escaped.
void XmlWriter::open_tag(std::string_view name, const XmlAttributeList& attributes) {
  out_.push_back('<');
  out_.append(name);
  for (const auto& [key, value] : attributes) {
    out_.push_back(' ');
    out_.append(key).append("=\"").append(xml_escape_attribute(value)).push_back('"');
  }
}

XmlWriter& XmlWriter::start(std::string_view name, const XmlAttributeList& attributes) {
  open_tag(name, attributes);
  out_.push_back('>');
  return *this;
}

XmlWriter& XmlWriter::empty(std::string_view name, const XmlAttributeList& attributes) {
  open_tag(name, attributes);
  out_.append("/>");
  return *this;
}

// Open elements are not tracked, so the caller must close them in the right order.
XmlWriter& XmlWriter::end(std::string_view name) {
  out_.append("</").append(name).push_back('>');
  return *this;
}

XmlWriter& XmlWriter::text(std::string_view text) {
  out_.append(xml_escape_text(text));
  return *this;
}

}  // namespace docx

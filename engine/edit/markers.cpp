/*
 * Finds template markers in plain text and reports them with positions in code points. A
 * left-to-right scan decodes the UTF-8 once, tries a brace or bracket reader at each opening
 * character, then jumps past the marker found or moves on by one character. Both readers share one
 * search for the closing delimiter, which gives up at line ends and at nested delimiters, so a
 * rejected attempt leaves its inner text open to a later one. The JSON entry point reads the whole
 * input list before it scans, then writes the markers of all texts into one flat array.
 */
#include "edit/markers.h"

#include "edit/unicode_text.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

namespace docx::edit {
namespace {

using CodePoints = std::u32string;

// 0x2028 and 0x2029 are the Unicode line and paragraph separators, so a marker cannot span those
// either.
bool ends_attempt(char32_t c) {
  return c == U'\n' || c == U'\v' || c == U'\r' || c == 0x2028 || c == 0x2029;
}

// Position of the closing delimiter at or after `from`, or nothing.
std::optional<std::size_t> find_close(const CodePoints& text, std::size_t from, std::u32string_view close,
                                      std::u32string_view forbidden) {
  for (std::size_t i = from; i < text.size(); ++i) {
    // The delimiter is tested before the forbidden set because `}` is in both. In `{{a}b}}` the
    // double attempt stops at the lone `}` at index 3, and the scan then finds `{a}` at index 1.
    if (std::u32string_view(text).substr(i, close.size()) == close) return i;
    if (ends_attempt(text[i]) || forbidden.find(text[i]) != std::u32string_view::npos) return std::nullopt;
  }
  return std::nullopt;
}

bool has_white_space(std::u32string_view text) {
  for (char32_t c : text) {
    if (is_unicode_white_space(c)) return true;
  }
  return false;
}

// Needs at least one digit, with nothing but digits, blanks and list or range punctuation around
// it; 0x2013 is the en dash, so `4–6` counts.
bool is_citation(std::u32string_view content) {
  bool digit = false;
  for (char32_t c : content) {
    if (c >= U'0' && c <= U'9') {
      digit = true;
    } else if (c != U' ' && c != U'\t' && c != U',' && c != U'-' && c != U'.' && c != U';' && c != 0x2013) {
      return false;
    }
  }
  return digit;
}

bool is_fill_in_blank(std::u32string_view content) {
  for (char32_t c : content) {
    if (c != U' ' && c != U'\t' && c != U'-' && c != U'.' && c != U'_' && c != 0x2026 && c != 0x00A0) return false;
  }
  return true;
}

// Folds only the ASCII letters of `text`; `lower` must already be in lower case.
bool equals_ignoring_case(std::u32string_view text, std::u32string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i] >= U'A' && text[i] <= U'Z' ? text[i] + 32 : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

Marker make_marker(std::uint32_t item, const CodePoints& text, std::size_t open, std::size_t end) {
  Marker marker;
  marker.item = item;
  marker.offset = static_cast<std::uint32_t>(open);
  marker.length = static_cast<std::uint32_t>(end - open);
  marker.raw = encode_utf8(std::u32string_view(text).substr(open, end - open));
  return marker;
}

std::optional<Marker> read_brace(const CodePoints& text, std::size_t open, std::uint32_t item) {
  const bool is_double = open + 1 < text.size() && text[open + 1] == U'{';
  const std::u32string_view close = is_double ? U"}}" : U"}";
  const std::size_t content_begin = open + (is_double ? 2 : 1);
  const auto closing = find_close(text, content_begin, close, U"{}");
  if (!closing) return std::nullopt;
  const std::u32string_view content = std::u32string_view(text).substr(content_begin, *closing - content_begin);
  // The white space check covers the hint too, so `{a: b}` is rejected while `{{a: b}}` is a
  // marker with the hint `b`.
  if (!is_double && (content.empty() || has_white_space(content))) return std::nullopt;
  const std::size_t colon = content.find(U':');
  // Without a colon the position is npos and substr takes the whole content as the key.
  // `{{:solo}}` gives an empty key and is rejected.
  const std::u32string_view key = trim_white_space(content.substr(0, colon));
  if (key.empty()) return std::nullopt;
  Marker marker = make_marker(item, text, open, *closing + close.size());
  marker.kind = "field";
  marker.syntax = is_double ? "double" : "single";
  marker.key = encode_utf8(key);
  if (colon != std::u32string_view::npos) {
    // Only the first colon separates key from hint; later ones stay in the hint.
    const std::u32string_view hint = trim_white_space(content.substr(colon + 1));
    if (!hint.empty()) marker.hint = encode_utf8(hint);
  }
  return marker;
}

std::optional<Marker> read_bracket(const CodePoints& text, std::size_t open, std::uint32_t item) {
  const auto closing = find_close(text, open + 1, U"]", U"[");
  if (!closing) return std::nullopt;
  const std::u32string_view content = trim_white_space(std::u32string_view(text).substr(open + 1, *closing - open - 1));
  if (content.empty() || equals_ignoring_case(content, U"x") || equals_ignoring_case(content, U"sic") ||
      is_citation(content)) {
    return std::nullopt;
  }
  Marker marker = make_marker(item, text, open, *closing + 1);
  marker.kind = "pending";
  marker.syntax = "bracket";
  // `[____]` is still a marker, but its content tells nothing about what to fill in, so the hint
  // stays unset.
  if (!is_fill_in_blank(content)) marker.hint = encode_utf8(content);
  return marker;
}

// The calls are in alphabetical key order, which the exact output in the test depends on; a new
// key has to go in its place.
void write_marker(json::JsonWriter& out, const Marker& marker) {
  out.begin_object();
  out.key("hint").optional_string(marker.hint);
  out.key("item").unsigned_integer(marker.item);
  out.key("key").optional_string(marker.key);
  out.key("kind").string(marker.kind);
  out.key("length").unsigned_integer(marker.length);
  out.key("offset").unsigned_integer(marker.offset);
  out.key("raw").string(marker.raw);
  out.key("syntax").string(marker.syntax);
  out.end_object();
}

}  // namespace

std::vector<Marker> scan_markers(std::string_view text, std::uint32_t item) {
  std::vector<Marker> markers;
  // A byte search is enough here, since ASCII bytes do not occur inside multi-byte UTF-8
  // sequences; it spares texts without openers the decoding.
  if (text.find_first_of("{[") == std::string_view::npos) return markers;
  const CodePoints points = decode_utf8_text(text);
  std::size_t i = 0;
  while (i < points.size()) {
    std::optional<Marker> marker;
    if (points[i] == U'{') marker = read_brace(points, i, item);
    if (points[i] == U'[') marker = read_bracket(points, i, item);
    if (marker) {
      // Resuming at the marker's end keeps markers from overlapping.
      i = marker->offset + marker->length;
      markers.push_back(std::move(*marker));
    } else {
      ++i;
    }
  }
  return markers;
}

Result<std::string> scan_markers_json(std::string_view texts_json) {
  const std::string prefix = "Se esperaba una lista de textos: ";
  auto parsed = json::parse(texts_json);
  if (!parsed) return make_error(prefix + parsed.message());
  auto list = json::read_array(*parsed, "a sequence");
  if (!list) return make_error(prefix + list.message());
  // Every text is read before scanning starts, so one element that is not a string fails the call
  // without partial output.
  std::vector<std::string> texts;
  for (const json::JsonValue& value : **list) {
    auto text = json::read_string(value);
    if (!text) return make_error(prefix + text.message());
    texts.push_back(std::move(*text));
  }
  json::JsonWriter out;
  out.begin_array();
  for (std::size_t item = 0; item < texts.size(); ++item) {
    for (const Marker& marker : scan_markers(texts[item], static_cast<std::uint32_t>(item))) write_marker(out, marker);
  }
  out.end_array();
  return out.take();
}

}  // namespace docx::edit

#include "model/section_text.h"

#include <algorithm>
#include <string>

namespace docx {
namespace {

bool ends_name(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  const char c = text[at];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

// Start positions of "<NAME" followed by a name delimiter.
std::vector<std::size_t> tag_starts(std::string_view text, std::string_view open) {
  std::vector<std::size_t> out;
  for (std::size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
    if (ends_name(text, at + open.size())) out.push_back(at);
  }
  return out;
}

}  // namespace

std::vector<TextSpan> element_spans(std::string_view text, std::string_view qualified_name) {
  std::string open(1, '<');
  open.append(qualified_name);
  std::string close("</");
  close.append(qualified_name).push_back('>');
  std::vector<TextSpan> spans;
  std::size_t resume = 0;
  for (std::size_t start : tag_starts(text, open)) {
    if (start < resume) continue;  // nested inside the previous span
    const std::size_t tag_end = text.find('>', start);
    if (tag_end == std::string_view::npos) break;
    if (text[tag_end - 1] == '/') {
      spans.push_back({start, tag_end + 1});
      resume = tag_end + 1;
      continue;
    }
    // Up to the matching close, counting same-named elements opened inside.
    std::size_t depth = 1;
    std::size_t at = tag_end + 1;
    while (depth > 0) {
      const std::size_t next_close = text.find(close, at);
      if (next_close == std::string_view::npos) break;
      std::size_t next_open = text.find(open, at);
      while (next_open != std::string_view::npos && next_open < next_close && !ends_name(text, next_open + open.size())) {
        next_open = text.find(open, next_open + 1);
      }
      if (next_open != std::string_view::npos && next_open < next_close) {
        const std::size_t inner_end = text.find('>', next_open);
        if (inner_end != std::string_view::npos && text[inner_end - 1] != '/') ++depth;
        at = inner_end == std::string_view::npos ? next_close : inner_end + 1;
        continue;
      }
      --depth;
      at = next_close + close.size();
    }
    if (depth > 0) break;  // unterminated: not a span
    spans.push_back({start, at});
    resume = at;
  }
  return spans;
}

std::vector<TextSpan> section_property_spans(std::string_view text) {
  const std::vector<TextSpan> changes = element_spans(text, "w:sectPrChange");
  std::vector<TextSpan> out;
  for (const TextSpan& span : element_spans(text, "w:sectPr")) {
    const bool in_change = std::any_of(changes.begin(), changes.end(), [&](const TextSpan& change) {
      return change.begin <= span.begin && span.end <= change.end;
    });
    if (!in_change) out.push_back(span);
  }
  return out;
}

}  // namespace docx

#include "agent/html_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace quillory::backend {
namespace {

constexpr std::array<std::string_view, 6> kSkippedElements = {"script", "style", "noscript", "template", "svg", "head"};
constexpr std::array<std::string_view, 22> kBlockElements = {
    "p",  "div", "br",    "li",    "tr",      "h1",     "h2",      "h3",     "h4",   "h5",      "h6",
    "ul", "ol",  "table", "title", "section", "article", "header", "footer", "main", "blockquote", "pre"};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// `needle` is lower case.
std::size_t find_caseless(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < needle.size() && std::tolower(static_cast<unsigned char>(text[at + k])) == needle[k]) ++k;
    if (k == needle.size()) return at;
  }
  return std::string_view::npos;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
  for (std::string_view item : list) {
    if (item == name) return true;
  }
  return false;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes the entity starting at html[i] == '&'; returns the characters consumed.
std::size_t decode_entity(std::string_view html, std::size_t i, std::string& out) {
  const std::size_t semi = html.find(';', i);
  if (semi == std::string_view::npos || semi - i > 10) {
    out.push_back('&');
    return 1;
  }
  const std::string_view name = html.substr(i + 1, semi - i - 1);
  struct Named {
    std::string_view name;
    std::string_view text;
  };
  static constexpr std::array<Named, 8> kNamed = {{{"amp", "&"},
                                                    {"lt", "<"},
                                                    {"gt", ">"},
                                                    {"quot", "\""},
                                                    {"apos", "'"},
                                                    {"nbsp", " "},
                                                    {"mdash", "—"},
                                                    {"ndash", "–"}}};
  for (const Named& named : kNamed) {
    if (named.name == name) {
      out.append(named.text);
      return semi - i + 1;
    }
  }
  if (name.size() > 1 && name[0] == '#') {
    std::uint32_t cp = 0;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    bool ok = !digits.empty() && digits.size() <= 7;
    for (char c : digits) {
      const auto d = static_cast<unsigned char>(c);
      if (hex ? !std::isxdigit(d) : !std::isdigit(d)) ok = false;
      if (!ok) break;
      const std::uint32_t value = std::isdigit(d) ? d - '0' : static_cast<std::uint32_t>(std::tolower(d) - 'a' + 10);
      cp = cp * (hex ? 16u : 10u) + value;
    }
    if (ok) {
      append_utf8(out, cp);
      return semi - i + 1;
    }
  }
  out.push_back('&');
  return 1;
}

// Breaks from the markup: a line break, or a paragraph break that wins over lines.
constexpr char kLineBreak = '\n';
constexpr char kParagraphBreak = '\x02';

std::string collapse(const std::string& raw) {
  std::string out;
  bool space = false;
  int newlines = 0;
  for (char c : raw) {
    if (c == kLineBreak || c == kParagraphBreak) {
      newlines = std::max(newlines, c == kParagraphBreak ? 2 : 1);
      space = false;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
      space = true;
      continue;
    }
    if (newlines > 0 && !out.empty()) out.append(newlines > 1 ? "\n\n" : "\n");
    else if (space && !out.empty()) out.push_back(' ');
    newlines = 0;
    space = false;
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string html_to_text(std::string_view html) {
  std::string raw;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '&') {
      i += decode_entity(html, i, raw);
      continue;
    }
    if (c != '<') {
      raw.push_back(c == '\n' ? ' ' : c);
      ++i;
      continue;
    }
    if (html.substr(i, 4) == "<!--") {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const std::size_t close = html.find('>', i);
    if (close == std::string_view::npos) break;
    std::string_view tag = html.substr(i + 1, close - i - 1);
    const bool closing = !tag.empty() && tag.front() == '/';
    if (closing) tag.remove_prefix(1);
    std::size_t name_end = 0;
    while (name_end < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[name_end])) != 0)) ++name_end;
    const std::string name = lower(tag.substr(0, name_end));
    i = close + 1;
    if (!closing && listed(kSkippedElements, name)) {
      const std::size_t end = find_caseless(html, "</" + name, i);
      if (end == std::string_view::npos) break;
      const std::size_t end_close = html.find('>', end);
      i = end_close == std::string_view::npos ? html.size() : end_close + 1;
      if (name == "head") raw.push_back(kLineBreak);
      continue;
    }
    if (listed(kBlockElements, name)) raw.push_back(name == "p" || name[0] == 'h' ? kParagraphBreak : kLineBreak);
    else if (name == "td" || name == "th") raw.push_back(' ');
  }
  return collapse(raw);
}

std::string html_title(std::string_view html) {
  const std::size_t open = find_caseless(html, "<title", 0);
  if (open == std::string_view::npos) return {};
  const std::size_t start = html.find('>', open);
  const std::size_t end = find_caseless(html, "</title", open);
  if (start == std::string_view::npos || end == std::string_view::npos || end < start) return {};
  return html_to_text(html.substr(start + 1, end - start - 1));
}

}  // namespace quillory::backend

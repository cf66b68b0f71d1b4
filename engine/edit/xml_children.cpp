#include "edit/xml_children.h"

#include <algorithm>
#include <array>

#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx::edit {
namespace {

constexpr std::array<std::string_view, 36> kParagraphOrder = {
    "pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
    "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap",
    "overflowPunct", "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid",
    "spacing", "ind", "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc", "textDirection",
    "textAlignment", "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr", "sectPr", "pPrChange"};

constexpr std::array<std::string_view, 40> kRunOrder = {
    "rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike", "dstrike", "outline", "shadow",
    "emboss", "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color", "spacing", "w", "kern",
    "position", "sz", "szCs", "highlight", "u", "effect", "bdr", "shd", "fitText", "vertAlign", "rtl", "cs",
    "em", "lang", "eastAsianLayout", "specVanish", "oMath", "rPrChange"};

std::size_t rank(std::span<const std::string_view> order, std::string_view local) {
  const auto it = std::find(order.begin(), order.end(), local);
  return static_cast<std::size_t>(it - order.begin());
}

}  // namespace

std::span<const std::string_view> paragraph_property_order() { return kParagraphOrder; }
std::span<const std::string_view> run_property_order() { return kRunOrder; }

std::string prefix_of(std::string_view qualified_name) {
  const std::size_t colon = qualified_name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(qualified_name.substr(0, colon));
}

std::string qualified(std::string_view prefix, std::string_view local) {
  return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + std::string(local);
}

Result<std::size_t> element_end(std::string_view xml, std::size_t begin) {
  XmlReader reader(xml.substr(begin));
  while (true) {
    auto token = reader.next();
    if (!token) return token.take_error();
    if (*token == nullptr) return make_error("element without an end");
    const XmlToken& t = **token;
    if (t.depth == 0 && (t.kind == XmlTokenKind::empty_element || t.kind == XmlTokenKind::end_element)) {
      return begin + t.end;
    }
  }
}

PropertyElement PropertyElement::make(std::string qualified_name) {
  PropertyElement element;
  element.start_ = "<" + qualified_name + ">";
  element.end_ = "</" + qualified_name + ">";
  return element;
}

Result<PropertyElement> PropertyElement::parse(std::string_view text) {
  XmlReader reader(text);
  PropertyElement element;
  auto first = reader.next();
  if (!first) return first.take_error();
  if (*first == nullptr || !(*first)->is_element_start()) return make_error("not an element");
  const XmlToken& root = **first;
  const std::string name(root.name);
  if (root.kind == XmlTokenKind::empty_element) {
    std::string start(text.substr(root.begin, root.end - root.begin));
    start.erase(start.size() - 2);
    while (!start.empty() && (start.back() == ' ' || start.back() == '\t' || start.back() == '\n')) start.pop_back();
    element.start_ = start + ">";
    element.end_ = "</" + name + ">";
    return element;
  }
  element.start_ = std::string(text.substr(root.begin, root.end - root.begin));
  while (true) {
    auto token = reader.next();
    if (!token) return token.take_error();
    if (*token == nullptr) return make_error("element without an end");
    const XmlToken& t = **token;
    if (t.kind == XmlTokenKind::end_element && t.depth == 0) {
      element.end_ = std::string(text.substr(t.begin, t.end - t.begin));
      return element;
    }
    if (t.is_element_start()) {
      auto end = element_end(text, t.begin);
      if (!end) return end.take_error();
      element.children_.push_back({std::string(local_name(t.name)), std::string(text.substr(t.begin, *end - t.begin))});
      // Skip the child's content.
      while (reader.offset() < *end) {
        auto inner = reader.next();
        if (!inner) return inner.take_error();
        if (*inner == nullptr) break;
      }
    } else {
      element.children_.push_back({std::string(), std::string(text.substr(t.begin, t.end - t.begin))});
    }
  }
}

bool PropertyElement::has(std::string_view local) const {
  return std::any_of(children_.begin(), children_.end(), [&](const Child& c) { return c.local == local; });
}

std::string PropertyElement::child(std::string_view local) const {
  for (const Child& c : children_) {
    if (c.local == local) return c.bytes;
  }
  return {};
}

void PropertyElement::remove(std::string_view local) {
  std::erase_if(children_, [&](const Child& c) { return c.local == local; });
}

void PropertyElement::set(std::string_view local, std::string bytes, std::span<const std::string_view> order) {
  remove(local);
  const std::size_t mine = rank(order, local);
  auto at = std::find_if(children_.begin(), children_.end(), [&](const Child& c) {
    return !c.local.empty() && rank(order, c.local) < order.size() && rank(order, c.local) > mine;
  });
  children_.insert(at, Child{std::string(local), std::move(bytes)});
}

std::string PropertyElement::str() const {
  std::string out = start_;
  for (const Child& c : children_) out += c.bytes;
  return out + end_;
}

}  // namespace docx::edit

#include "model/section_properties.h"

#include <algorithm>
#include <cmath>

#include "model/numbers.h"
#include "package/xml.h"

namespace docx {
namespace {

// Word's largest page side is 22 inches; anything far beyond is not a page length.
constexpr double kMaxPageTwips = 31680.0 * 4;
// More columns than this cannot hold text on any page.
constexpr std::uint32_t kMaxColumns = 45;

std::optional<double> page_twips(const XmlToken& t, std::string_view attribute, bool allow_negative) {
  const auto v = number_attribute(t, attribute);
  if (!v || std::abs(*v) > kMaxPageTwips) return std::nullopt;
  if (!allow_negative && *v <= 0.0) return std::nullopt;
  return *v;
}

bool toggle_on(const XmlToken& t) {
  const auto value = attribute_value(t, "val");
  if (!value) return true;
  const std::string lower = to_lower_ascii(*value);
  return lower != "0" && lower != "false" && lower != "off" && lower != "none";
}

// Skips the element the reader just gave (a start tag) up to its end tag.
void skip_element(XmlReader& reader, std::size_t depth) {
  while (true) {
    auto token = reader.next();
    if (!token || *token == nullptr) return;
    if ((*token)->kind == XmlTokenKind::end_element && (*token)->depth == depth) return;
  }
}

}  // namespace

void apply_page_size(const XmlToken& t, PageSetup& setup) {
  const auto w = page_twips(t, "w", false);
  const auto h = page_twips(t, "h", false);
  const auto orient = attribute_value(t, "orient");
  if (orient) setup.orientation = *orient;
  if (w && h) {
    const double width = *w / 15.0, height = *h / 15.0;
    const bool landscape = orient && *orient == "landscape";
    setup.width = landscape ? std::max(width, height) : std::min(width, height);
    setup.height = landscape ? std::min(width, height) : std::max(width, height);
  } else if (w) {
    setup.width = *w / 15.0;
  } else if (h) {
    setup.height = *h / 15.0;
  }
}

void apply_page_margins(const XmlToken& t, PageSetup& setup) {
  const auto margin = [&](std::string_view attribute, double& into, double minimum) {
    if (auto v = page_twips(t, attribute, true)) into = std::max(*v / 15.0, minimum);
  };
  margin("top", setup.margin_top, 20.0);
  margin("right", setup.margin_right, 20.0);
  margin("bottom", setup.margin_bottom, 20.0);
  margin("left", setup.margin_left, 20.0);
  margin("header", setup.header_margin, 10.0);
  margin("footer", setup.footer_margin, 10.0);
}

void read_note_numbering(XmlReader& reader, std::size_t depth, NoteNumbering& into) {
  while (true) {
    auto token = reader.next();
    if (!token || *token == nullptr) return;
    const XmlToken& t = **token;
    if (t.kind == XmlTokenKind::end_element && t.depth == depth) return;
    if (!t.is_element_start() || t.depth != depth + 1) continue;
    const std::string_view name = local_name(t.name);
    const auto value = attribute_value(t, "val");
    if (!value) continue;
    if (name == "numFmt") into.format = *value;
    if (name == "numStart") {
      if (auto start = parse_unsigned(*value)) into.start = *start;
    }
    if (name == "numRestart") into.restart = *value;
  }
}

SectionProperties read_section_properties(std::string_view sect_pr) {
  SectionProperties out;
  XmlReader reader(sect_pr);
  std::optional<std::size_t> root;
  std::size_t columns_depth = 0;
  bool in_columns = false;
  while (true) {
    auto token = reader.next();
    if (!token || *token == nullptr) break;
    const XmlToken& t = **token;
    if (t.kind == XmlTokenKind::end_element) {
      if (in_columns && t.depth == columns_depth) in_columns = false;
      if (root && t.depth == *root) break;
      continue;
    }
    if (!t.is_element_start()) continue;
    const std::string_view name = local_name(t.name);
    if (!root) {
      if (name != "sectPr" || t.kind == XmlTokenKind::empty_element) break;
      root = t.depth;
      continue;
    }
    if (in_columns && name == "col" && t.depth == columns_depth + 1) {
      SectionColumn column;
      if (auto w = page_twips(t, "w", false)) column.width = *w / 15.0;
      if (auto space = page_twips(t, "space", false)) column.space = *space / 15.0;
      if (out.columns.explicit_widths.size() < kMaxColumns) out.columns.explicit_widths.push_back(column);
      continue;
    }
    if (t.depth != *root + 1) continue;
    if (name == "sectPrChange" || name == "footnotePr" || name == "endnotePr") {
      if (t.kind == XmlTokenKind::empty_element) continue;
      if (name == "sectPrChange")
        skip_element(reader, t.depth);
      else
        read_note_numbering(reader, t.depth, name == "footnotePr" ? out.footnotes : out.endnotes);
    } else if (name == "pgSz") {
      apply_page_size(t, out.page_setup);
    } else if (name == "pgMar") {
      apply_page_margins(t, out.page_setup);
    } else if (name == "type") {
      out.start = attribute_value(t, "val").value_or("nextPage");
    } else if (name == "titlePg") {
      out.title_page = toggle_on(t);
    } else if (name == "pgNumType") {
      if (auto start = attribute_value(t, "start")) out.page_number_start = parse_unsigned(*start);
      out.page_number_format = attribute_value(t, "fmt").value_or("");
    } else if (name == "cols") {
      if (auto num = attribute_value(t, "num")) {
        if (auto count = parse_unsigned(*num)) out.columns.count = std::clamp<std::uint32_t>(*count, 1, kMaxColumns);
      }
      if (auto space = page_twips(t, "space", true)) out.columns.space = std::max(*space, 0.0) / 15.0;
      const auto separator = attribute_value(t, "sep");
      out.columns.separator = separator && (*separator == "1" || *separator == "true" || *separator == "on");
      const auto equal = attribute_value(t, "equalWidth");
      const bool equal_widths = equal && (*equal == "1" || *equal == "true" || *equal == "on");
      if (t.kind == XmlTokenKind::start_element && !equal_widths) {
        in_columns = true;
        columns_depth = t.depth;
      }
    } else if (name == "headerReference" || name == "footerReference") {
      const std::string type = attribute_value(t, "type").value_or("default");
      const std::size_t slot = type == "first" ? kFirstHeaderFooter : type == "even" ? kEvenHeaderFooter : kDefaultHeaderFooter;
      auto& ids = name == "headerReference" ? out.header_ids : out.footer_ids;
      if (auto id = attribute_value(t, "id")) ids[slot] = std::move(*id);
    }
  }
  // Explicit widths count only when they give every column a width.
  auto& widths = out.columns.explicit_widths;
  if (!widths.empty()) {
    const bool usable = std::all_of(widths.begin(), widths.end(), [](const SectionColumn& c) { return c.width > 0.0; });
    if (usable) {
      out.columns.count = static_cast<std::uint32_t>(widths.size());
    } else {
      widths.clear();
    }
  }
  return out;
}

}  // namespace docx

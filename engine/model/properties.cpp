// Property records shared by styles, document defaults, list levels and paragraphs.
#include <algorithm>

#include "model/numbers.h"
#include "model/style_sheet.h"
#include "package/xml.h"

namespace docx {
namespace {

// A set value replaces the earlier one and an unset value leaves it alone. False and "" are set
// values, so a later layer can switch something off but cannot return it to unset.
template <typename T>
void take(std::optional<T>& into, const std::optional<T>& from) {
  if (from) into = from;
}

void merge_border(std::optional<BorderInfo>& into, const std::optional<BorderInfo>& from) { take(into, from); }

bool is_complex_script_twin(std::string_view name) { return name == "bCs" || name == "iCs" || name == "szCs"; }

// 1440 twips make an inch and an inch has 96 pixels, hence 15 twips per pixel: 720 gives 48. A
// missing or unusable attribute gives nothing, so callers can try another one.
std::optional<double> twips_to_px(const XmlToken& t, std::string_view attribute) {
  const auto v = number_attribute(t, attribute);
  if (!v) return std::nullopt;
  return *v / 15.0;
}

// A tab element of a tabs list; nothing for a stop without a usable position.
std::optional<TabStop> read_tab_stop(const XmlToken& t) {
  const auto twips = number_attribute(t, "pos");
  if (!twips) return std::nullopt;
  TabStop stop;
  const std::string kind = attribute_value(t, "val").value_or("left");
  // Alternative spellings are folded first, so that the check below only has to know one name for
  // each kind; an unknown kind then becomes a left stop.
  stop.kind = kind == "start" || kind == "num" ? "left" : kind == "end" ? "right" : kind;
  if (stop.kind != "left" && stop.kind != "center" && stop.kind != "right" && stop.kind != "decimal" &&
      stop.kind != "bar" && stop.kind != "clear")
    stop.kind = "left";
  stop.position = *twips / 15.0;
  stop.leader = attribute_value(t, "leader").value_or("none");
  return stop;
}

bool is_hex_color(std::string_view text) {
  return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// A shd element's colour: the pattern colour when the pattern is solid, else the fill; ""
// for none or auto.
std::string shading_color(const XmlToken& t) {
  const std::string pattern = to_lower_ascii(attribute_value(t, "val").value_or(""));
  const std::string color = std::string(attribute_value(t, "color").value_or(""));
  const std::string fill = std::string(attribute_value(t, "fill").value_or(""));
  if (pattern == "nil") return {};
  // A solid pattern covers the fill, so its own colour counts; if that is not six hex digits, the
  // fill is used after all.
  if (pattern == "solid" && is_hex_color(color)) return to_upper_ascii(color);
  // "auto" fails the hex test and so ends as "".
  return is_hex_color(fill) ? to_upper_ascii(fill) : std::string();
}

bool same_position(double a, double b) { return a - b < 0.01 && b - a < 0.01; }

// The stop replaces any at its position; a clear stop only removes unless it is kept (as
// written in a properties record, to remove what a style below sets).
void place_stop(std::vector<TabStop>& into, const TabStop& stop, bool keep_clear) {
  // Removing first keeps at most one stop at a position, whichever kind the new one has.
  std::erase_if(into, [&](const TabStop& old) { return same_position(old.position, stop.position); });
  if (stop.kind == "clear" && !keep_clear) return;
  // Inserting before the first stop further right keeps an ordered list ordered.
  const auto at = std::find_if(into.begin(), into.end(), [&](const TabStop& old) { return old.position > stop.position; });
  into.insert(at, stop);
}

// Reads the children of an rPr (start just read) into `props`; the complex-script twins
// (bCs, iCs, szCs) only fill what the plain elements leave unset.
void read_run_children(XmlTokenSource& source, RunProps& props, const Theme& theme, std::string* style_id) {
  // Plain and complex-script values are collected apart because both kinds write the same fields;
  // in one record, the last element read would win.
  RunProps plain, complex;
  ElementWalker walker(source);
  while (const XmlToken* t = walker.next()) {
    if (!t->is_element_start()) continue;
    const std::string_view name = local_name(t->name);
    // This element holds the formatting from before a tracked change; its children must not be
    // read as current properties.
    if (name == "rPrChange") {
      walker.skip(*t);
    } else if (name == "rStyle") {
      if (style_id) *style_id = attribute_value(*t, "val").value_or("");
    } else {
      apply_run_property(*t, is_complex_script_twin(name) ? complex : plain, theme);
    }
  }
  // Plain values win here whatever the order of the elements: sz 24 with szCs 28 gives 12 pt, and
  // szCs 28 alone gives 14 pt. Fields that neither sets keep what props already had.
  complex.merge(plain);
  props.merge(complex);
}

}  // namespace

// Lays a more specific record over this one, field by field, so callers merge from general to
// specific.
void ParaProps::merge(const ParaProps& later) {
  take(indent_left, later.indent_left);
  take(indent_right, later.indent_right);
  take(indent_first_line, later.indent_first_line);
  take(space_before, later.space_before);
  take(space_after, later.space_after);
  // Line spacing is one choice: a multiple or a height with its rule.
  if (later.line_spacing || later.line_height) {
    // All three are copied even when unset: a later exact height must clear an earlier 1.5
    // multiple, or both would seem to apply.
    line_spacing = later.line_spacing;
    line_height = later.line_height;
    line_rule = later.line_rule;
  }
  take(align, later.align);
  take(keep_next, later.keep_next);
  take(keep_lines, later.keep_lines);
  take(page_break_before, later.page_break_before);
  take(widow_control, later.widow_control);
  take(contextual_spacing, later.contextual_spacing);
  take(num_id, later.num_id);
  take(ilvl, later.ilvl);
  take(outline_level, later.outline_level);
  merge_border(borders.top, later.borders.top);
  merge_border(borders.bottom, later.borders.bottom);
  merge_border(borders.left, later.borders.left);
  merge_border(borders.right, later.borders.right);
  take(shading, later.shading);
  take(drop_cap, later.drop_cap);
  // Tab stops add up across layers instead of replacing the list. A clear stop at 48 px removes
  // the inherited stop there and is then dropped itself.
  for (const TabStop& stop : later.tabs) place_stop(tabs, stop, false);
}

// Gives a copy without the values that equal the defaults, so that merging it does not cover a
// layer in between. A field whose default is unset is kept.
RunProps RunProps::beyond(const RunProps& defaults) const {
  RunProps out = *this;
  const auto drop = [](auto& field, const auto& base) {
    if (field && base && *field == *base) field.reset();
  };
  drop(out.font_size, defaults.font_size);
  drop(out.color, defaults.color);
  drop(out.font_family, defaults.font_family);
  drop(out.bold, defaults.bold);
  drop(out.italic, defaults.italic);
  drop(out.underline, defaults.underline);
  return out;
}

void RunProps::merge(const RunProps& later) {
  take(font_size, later.font_size);
  take(color, later.color);
  take(font_family, later.font_family);
  take(bold, later.bold);
  take(italic, later.italic);
  take(underline, later.underline);
  take(kern, later.kern);
}

// The bare element means on. "none" is listed because underline is read here as well, where
// "single" or another line kind means on.
bool read_toggle(const XmlToken& element) {
  const auto value = attribute_value(element, "val");
  if (!value) return true;
  const std::string lower = to_lower_ascii(*value);
  return !(lower == "0" || lower == "false" || lower == "off" || lower == "none");
}

std::optional<BorderInfo> read_border(const XmlToken& element) {
  const std::string val = to_lower_ascii(attribute_value(element, "val").value_or(""));
  if (val.empty() || val == "none" || val == "nil" || val == "off" || val == "0") return std::nullopt;
  BorderInfo border;
  border.val = val;
  border.color = attribute_value(element, "color").value_or("");
  const auto size = number_attribute(element, "sz");
  // Sizes are in eighths of a point: 24 is 3 pt, or about 4 px. A missing size counts as half a
  // point, which the lower bound raises to 0.75 px; 96 would be 16 px and is cut to 8.
  border.sz_px = std::clamp(size ? *size * 0.125 * 1.3333 : 0.66665, 0.75, 8.0);
  border.space = number_attribute(element, "space").value_or(0.0);
  return border;
}

// Changes only the fields its element names, so several elements can build up one record; unknown
// elements are ignored.
void apply_paragraph_property(const XmlToken& t, ParaProps& props) {
  const std::string_view name = local_name(t.name);
  if (name == "jc") {
    const std::string value = attribute_value(t, "val").value_or("");
    if (value == "start") {
      props.align = "left";
    } else if (value == "end") {
      props.align = "right";
    } else if (value == "distribute" || value == "justify") {
      props.align = "both";
    } else {
      props.align = value;
    }
  } else if (name == "ind") {
    // When both spellings are present, left is taken before start, and likewise right before end.
    if (auto left = twips_to_px(t, "left")) {
      props.indent_left = left;
    } else if (auto start = twips_to_px(t, "start")) {
      props.indent_left = start;
    }
    if (auto right = twips_to_px(t, "right")) {
      props.indent_right = right;
    } else if (auto end = twips_to_px(t, "end")) {
      props.indent_right = end;
    }
    if (auto hanging = twips_to_px(t, "hanging")) {
      // A hanging indent is stored as a negative first-line indent, so 360 twips become -24 px. It
      // takes precedence over firstLine.
      props.indent_first_line = -*hanging;
    } else if (auto first = twips_to_px(t, "firstLine")) {
      props.indent_first_line = first;
    }
  } else if (name == "spacing") {
    // Spacing is kept in points, at 20 twips each, unlike the indents, which are in pixels: 240
    // gives 12.
    if (auto before = number_attribute(t, "before")) props.space_before = *before / 20.0;
    if (auto after = number_attribute(t, "after")) props.space_after = *after / 20.0;
    // The rule decides the unit: 360 is 18 pt under exact or atLeast, but 1.5 lines otherwise, as
    // 240 stands for one line. The other field is reset so that a record holds one choice only.
    if (auto line = number_attribute(t, "line")) {
      const std::string rule = attribute_value(t, "lineRule").value_or("auto");
      props.line_rule = rule;
      if (rule == "exact" || rule == "atLeast") {
        props.line_height = *line / 20.0;
        props.line_spacing.reset();
      } else {
        props.line_spacing = *line / 240.0;
        props.line_height.reset();
      }
    }
  } else if (name == "shd") {
    // "" is stored as a set value, so an element without a usable colour also overrides inherited
    // shading.
    props.shading = shading_color(t);
  } else if (name == "framePr") {
    const std::string kind = attribute_value(t, "dropCap").value_or("none");
    if (kind == "drop" || kind == "margin") {
      DropCap cap;
      cap.in_margin = kind == "margin";
      // A missing line count is taken as 1, and the range of 1 to 10 is enforced before the value
      // is narrowed to 32 bits.
      cap.lines = static_cast<std::uint32_t>(std::clamp<std::int64_t>(integer_attribute(t, "lines").value_or(1), 1, 10));
      cap.space = std::max(twips_to_px(t, "hSpace").value_or(0.0), 0.0);
      props.drop_cap = cap;
    }
  } else if (name == "keepNext") {
    props.keep_next = read_toggle(t);
  } else if (name == "keepLines") {
    props.keep_lines = read_toggle(t);
  } else if (name == "pageBreakBefore") {
    props.page_break_before = read_toggle(t);
  } else if (name == "widowControl") {
    props.widow_control = read_toggle(t);
  } else if (name == "contextualSpacing") {
    props.contextual_spacing = read_toggle(t);
  } else if (name == "numId") {
    // The id stays text because it serves as a lookup key; "0" is stored too and is turned into
    // "no list" when the paragraph is resolved.
    if (auto value = attribute_value(t, "val")) props.num_id = *value;
  } else if (name == "ilvl") {
    // Text that does not parse as an unsigned number leaves the field as it was.
    if (auto value = parse_unsigned(attribute_value(t, "val").value_or(""))) props.ilvl = *value;
  } else if (name == "outlineLvl") {
    if (auto value = parse_unsigned(attribute_value(t, "val").value_or(""))) props.outline_level = *value;
  }
}

// Complex-script names set the same fields as the plain ones, so a caller that must tell them
// apart passes separate records, as read_run_children does.
void apply_run_property(const XmlToken& t, RunProps& props, const Theme& theme) {
  const std::string_view name = local_name(t.name);
  if (name == "b" || name == "bCs") {
    props.bold = read_toggle(t);
  } else if (name == "i" || name == "iCs") {
    props.italic = read_toggle(t);
  } else if (name == "u") {
    props.underline = read_toggle(t);
  } else if (name == "sz" || name == "szCs") {
    // Sizes are given in half-points, so 24 is 12 pt; negative sizes are ignored.
    if (auto size = number_attribute(t, "val"); size && *size >= 0.0) props.font_size = *size * 0.5;
  } else if (name == "kern") {
    if (auto size = number_attribute(t, "val"); size && *size >= 0.0) props.kern = *size * 0.5;
  } else if (name == "color") {
    if (auto value = attribute_value(t, "val")) {
      // "auto" is stored as a set but empty colour, which lets it override a colour from an
      // earlier layer.
      props.color = to_lower_ascii(*value) == "auto" ? std::string() : to_upper_ascii(*value);
    }
  } else if (name == "rFonts") {
    std::optional<std::string> family;
    // Theme references are tried before literal font names, and the first attribute found decides;
    // a value that does not begin with "major" selects the minor font.
    for (std::string_view attribute : {"asciiTheme", "hAnsiTheme", "cstheme"}) {
      if (auto value = attribute_value(t, attribute)) {
        family = value->starts_with("major") ? theme.major_font : theme.minor_font;
        break;
      }
    }
    if (!family) {
      for (std::string_view attribute : {"ascii", "hAnsi", "cs"}) {
        if (auto value = attribute_value(t, attribute)) {
          family = *value;
          break;
        }
      }
    }
    if (family) {
      const std::string trimmed(trim_ascii(*family));
      // A blank name is ignored, so the inherited family stays.
      if (!trimmed.empty()) props.font_family = trimmed;
    }
  }
}

Status read_run_properties(XmlTokenSource& source, const XmlToken& rpr, RunProps& props, const Theme& theme,
                           std::string* style_id) {
  // A self-closing element has no children; reading on would take the elements that follow it.
  if (rpr.kind == XmlTokenKind::start_element) read_run_children(source, props, theme, style_id);
  return Ok{};
}

// Fills props from the children of a pPr. The pointer arguments may be null when the caller has no
// use for that part.
Status read_paragraph_properties(XmlTokenSource& source, const XmlToken& ppr, ParaProps& props, RunProps* mark_props,
                                 const Theme& theme, std::optional<std::string>* style_id, bool* ends_section) {
  if (ppr.kind != XmlTokenKind::start_element) return Ok{};
  ElementWalker walker(source);
  // These mark that the walk is inside a border or tab list, where names such as "left" mean a
  // side and must not reach the general branch.
  DepthMark border_depth, tabs_depth;
  while (const XmlToken* t = walker.next()) {
    if (t->kind == XmlTokenKind::end_element) {
      // Only the end element at the recorded depth closes the list.
      if (border_depth && t->depth == *border_depth) border_depth.reset();
      if (tabs_depth && t->depth == *tabs_depth) tabs_depth.reset();
      continue;
    }
    if (!t->is_element_start()) continue;
    const std::string_view name = local_name(t->name);
    if (border_depth) {
      if (auto* slot = border_slot(props.borders, name)) *slot = read_border(*t);
      walker.skip(*t);
    } else if (tabs_depth) {
      if (name == "tab")
        if (auto stop = read_tab_stop(*t)) place_stop(props.tabs, *stop, true);
      walker.skip(*t);
    } else if (name == "tabs") {
      // A self-closing list has no end element to clear the mark, so it must not set one;
      // otherwise the properties after it would be read as tabs.
      if (t->kind == XmlTokenKind::start_element) tabs_depth = t->depth;
    } else if (name == "pPrChange") {
      walker.skip(*t);
    } else if (name == "sectPr") {
      if (ends_section) *ends_section = true;
      // The section's own children are skipped so that they are not taken for paragraph
      // properties.
      walker.skip(*t);
    } else if (name == "rPr") {
      if (t->kind != XmlTokenKind::start_element) continue;
      walker.mark_consumed();
      RunProps ignored;
      // The children are read even when nobody wants them, since they have to be consumed from the
      // shared source; the result then goes into a throwaway record.
      read_run_children(source, mark_props ? *mark_props : ignored, theme, nullptr);
    } else if (name == "pBdr") {
      if (t->kind == XmlTokenKind::start_element) border_depth = t->depth;
    } else if (name == "pStyle") {
      if (style_id) *style_id = attribute_value(*t, "val").value_or("");
    } else {
      // Containers such as numPr match nothing here, but the walk goes on into them, so numId and
      // ilvl arrive as elements of their own.
      apply_paragraph_property(*t, props);
    }
  }
  return Ok{};
}

}  // namespace docx

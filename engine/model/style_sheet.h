#pragma once
// The style sheet built from the styles, theme and numbering parts, the property records
// shared by styles and direct formatting, and paragraph resolution (style chain, list
// label, heading detection).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_types.h"
#include "model/token_source.h"

namespace docx {

class Package;

// Unset, false or true.
using Toggle = std::optional<bool>;

struct ParaProps {
  std::optional<double> indent_left, indent_right, indent_first_line;  // px
  std::optional<double> space_before, space_after;                     // pt
  std::optional<double> line_spacing;  // multiple
  std::optional<double> line_height;   // pt, exact or at least by line_rule
  std::optional<std::string> line_rule;
  std::optional<std::string> align;
  Toggle keep_next, keep_lines, page_break_before, widow_control, contextual_spacing;
  std::optional<std::string> num_id;
  std::optional<std::uint32_t> ilvl;
  std::optional<std::uint32_t> outline_level;
  ParagraphBorders borders;
  std::vector<TabStop> tabs;  // by position; "clear" stops remove earlier ones at their position
  std::optional<std::string> shading;  // fill colour; "" when set to none
  std::optional<DropCap> drop_cap;

  // Fields set in `later` replace ours; borders merge side by side; tab stops merge by
  // position.
  void merge(const ParaProps& later);
};

struct RunProps {
  std::optional<double> font_size;  // pt
  std::optional<std::string> color;
  std::optional<std::string> font_family;
  Toggle bold, italic, underline;
  std::optional<double> kern;  // pt: pairs are kerned from this size up (0: never)

  void merge(const RunProps& later);
  // These properties less those that only restate `defaults`.
  RunProps beyond(const RunProps& defaults) const;
};

struct Theme {
  std::map<std::string, std::string, std::less<>> colors;  // slot -> upper-case hex
  std::optional<std::string> major_font, minor_font;
};

struct Style {
  std::string type;  // "paragraph", "character" or "table"
  std::string name;
  std::string based_on;
  std::string next;
  ParaProps para;
  RunProps run;
  TableBorders table_borders;
};

struct ResolvedStyle {
  ParaProps para;
  RunProps run;
};

struct NumberingLevel {
  std::int64_t start = 1;
  std::string num_fmt = "decimal";
  std::string lvl_text;
  std::string suff = "tab";
  ParaProps para;
  RunProps run;
};

struct AbstractNumbering {
  std::map<std::uint32_t, NumberingLevel> levels;  // ilvl 0 … 8
};

struct NumberingInstance {
  std::string abstract_num_id;
  std::map<std::uint32_t, std::int64_t> start_overrides;  // ilvl -> startOverride
};

struct StyleSheet {
  std::map<std::string, Style, std::less<>> styles;
  std::map<std::string, ResolvedStyle, std::less<>> resolved;
  ParaProps default_para;
  RunProps default_run;
  std::string default_paragraph_style, default_character_style, default_table_style;
  Theme theme;
  std::map<std::string, AbstractNumbering, std::less<>> abstract_numberings;
  std::map<std::string, NumberingInstance, std::less<>> numbering_instances;
  double default_tab_stop = 48.0;  // px, from the settings part
  bool split_page_break_mark = false;  // from the settings part

  // The style's id and its based-on ancestors, nearest first; stops at a cycle or 33 ids.
  std::vector<std::string> based_on_chain(std::string_view style_id) const;
  // The table style's borders with its chain applied, root first.
  TableBorders resolved_table_borders(std::string_view style_id) const;
};

inline constexpr std::size_t kMaxStyleChain = 33;
inline constexpr std::uint32_t kListLevels = 9;

// Counters of one story: abstractNumId -> nine optional values, and the numIds met so far.
struct ListCounters {
  std::map<std::string, std::array<std::optional<std::int64_t>, kListLevels>, std::less<>> counters;
  std::set<std::string, std::less<>> seen_num_ids;
  std::uint64_t changes = 0;  // raised by every step, so a reader can tell when to copy them

  // The same counting state (how many steps led there does not count).
  bool same_state(const ListCounters& other) const {
    return counters == other.counters && seen_num_ids == other.seen_num_ids;
  }
};

// Never fails: a missing or unreadable part leaves its maps empty.
StyleSheet build_style_sheet(std::optional<std::string_view> styles_xml, std::optional<std::string_view> theme_xml,
                             std::optional<std::string_view> numbering_xml);
// The style sheet from the package's current styles, theme and numbering parts, with the
// default tab grid of the settings part.
StyleSheet load_style_sheet(const Package& package);

// One run as the paragraph reader found it.
struct RawRun {
  std::string text;
  RunProps props;
  std::string style_id;  // rStyle, "" when absent
};

struct RawParagraph {
  std::optional<std::string> style_id;  // pStyle as written
  ParaProps props;
  RunProps mark_props;  // rPr inside pPr
  std::vector<RawRun> runs;
};

// Resolves style, properties, runs and the list label; images and fields are left empty.
// `table_style` names the style of the table holding the paragraph, if any.
ParagraphInfo resolve_paragraph(const StyleSheet& sheet, const RawParagraph& raw, std::uint32_t index,
                                ListCounters& counters, std::string_view table_style = {});

bool is_dark_color(std::string_view color);

// Property readers. Each is given an element's start token and reads its content from the
// source (up to the matching end tag when the token is a start tag).
bool read_toggle(const XmlToken& element);
// pStyle goes to style_id and a sectPr sets ends_section, when those are given.
Status read_paragraph_properties(XmlTokenSource& source, const XmlToken& ppr, ParaProps& props,
                                 RunProps* mark_props, const Theme& theme, std::optional<std::string>* style_id = nullptr,
                                 bool* ends_section = nullptr);
Status read_run_properties(XmlTokenSource& source, const XmlToken& rpr, RunProps& props, const Theme& theme,
                           std::string* style_id = nullptr);
// One child of pPr / rPr already read as a token (no content needed).
void apply_paragraph_property(const XmlToken& element, ParaProps& props);
void apply_run_property(const XmlToken& element, RunProps& props, const Theme& theme);
// A border element (top, bottom, …): nothing for "no border" values.
std::optional<BorderInfo> read_border(const XmlToken& element);

// The slot a border side element fills: top, bottom, left or start, right or end, and for
// tables insideH and insideV; null for any other name.
template <typename Borders>
std::optional<BorderInfo>* border_slot(Borders& borders, std::string_view side) {
  if (side == "top") return &borders.top;
  if (side == "bottom") return &borders.bottom;
  if (side == "left" || side == "start") return &borders.left;
  if (side == "right" || side == "end") return &borders.right;
  if constexpr (requires { borders.inside_h; }) {
    if (side == "insideH") return &borders.inside_h;
    if (side == "insideV") return &borders.inside_v;
  }
  return nullptr;
}

// The list label text of one counter value in a numbering format.
std::string format_list_number(std::int64_t value, std::string_view num_fmt);

}  // namespace docx

// Building the style sheet from the styles, theme and numbering parts.
#include "model/style_sheet.h"

#include <algorithm>

#include "model/notes.h"
#include "model/numbers.h"
#include "package/package.h"
#include "package/xml.h"

namespace docx {
namespace {

// A missing attribute counts as false, and so does any value other than "1" or "true";
// w:default="0" therefore leaves a style out of the default slots.
bool is_true_flag(const XmlToken& t, std::string_view attribute) {
  const auto value = attribute_value(t, attribute);
  return value && (*value == "1" || *value == "true");
}

// Works through pointers to the six sides, so assigning to *a writes into `into` itself. A side
// left unset in `later` keeps what is already there, which is why callers must apply the root
// style first and the nearest style last.
void merge_table_borders(TableBorders& into, const TableBorders& later) {
  for (auto [a, b] : {std::pair{&into.top, &later.top}, std::pair{&into.left, &later.left},
                      std::pair{&into.bottom, &later.bottom}, std::pair{&into.right, &later.right},
                      std::pair{&into.inside_h, &later.inside_h}, std::pair{&into.inside_v, &later.inside_v}}) {
    if (*b) *a = *b;
  }
}

// Makes a single pass with no recursion, using element depths to know whether it is inside the
// colour scheme or a font group. Elements are matched by local name at any depth, so the namespace
// prefix and the wrapping elements do not matter.
Theme read_theme(std::string_view xml) {
  Theme theme;
  ReaderTokenSource source(xml);
  DepthMark scheme_depth;
  std::string pending_slot;
  enum class FontGroup { none, major, minor } group = FontGroup::none;
  std::size_t group_depth = 0;
  while (true) {
    auto token = source.next();
    // A read error and the end of the input both stop the loop, and whatever was gathered up to
    // then is returned.
    if (!token || *token == nullptr) break;
    const XmlToken& t = **token;
    if (t.kind == XmlTokenKind::end_element) {
      if (scheme_depth && t.depth == *scheme_depth) scheme_depth.reset();
      if (group != FontGroup::none && t.depth == group_depth) group = FontGroup::none;
      continue;
    }
    if (!t.is_element_start()) continue;
    const std::string_view name = local_name(t.name);
    // Only a start tag sets the mark, because the matching end tag is what clears it. A
    // self-closed clrScheme has no end tag, and the mark would stay set for the rest of the part.
    if (name == "clrScheme" && t.kind == XmlTokenKind::start_element) {
      scheme_depth = t.depth;
      continue;
    }
    if (scheme_depth) {
      // A direct child of clrScheme names the slot, and the colour element below it supplies the
      // value. For example, accent1 holding srgbClr val="aabbcc" gives colors["accent1"] =
      // "AABBCC".
      if (t.depth == *scheme_depth + 1) {
        pending_slot = std::string(name);
      } else if (!pending_slot.empty() && (name == "srgbClr" || name == "sysClr")) {
        // For sysClr, val holds a system colour name such as windowText, while lastClr holds the
        // hex value, so lastClr is tried first.
        auto value = name == "srgbClr" ? attribute_value(t, "val") : attribute_value(t, "lastClr");
        if (!value && name == "sysClr") value = attribute_value(t, "val");
        if (value) theme.colors[pending_slot] = to_upper_ascii(*value);
      }
      continue;
    }
    if ((name == "majorFont" || name == "minorFont") && t.kind == XmlTokenKind::start_element) {
      group = name == "majorFont" ? FontGroup::major : FontGroup::minor;
      group_depth = t.depth;
      continue;
    }
    if (group != FontGroup::none && name == "latin") {
      auto& slot = group == FontGroup::major ? theme.major_font : theme.minor_font;
      const auto typeface = attribute_value(t, "typeface");
      // The first non-empty typeface wins. An empty one leaves the slot open for a later latin
      // element in the same group.
      if (!slot && typeface && !typeface->empty()) slot = *typeface;
    }
  }
  return theme;
}

// Reads a style element's content (start just read).
void read_style(XmlTokenSource& source, Style& style, const Theme& theme) {
  // The walker and the nested property readers share one source. Each child must therefore be
  // skipped, handed to a reader, or entered on purpose with its depth marked.
  ElementWalker walker(source);
  DepthMark table_properties_depth, table_borders_depth;
  while (const XmlToken* t = walker.next()) {
    if (t->kind == XmlTokenKind::end_element) {
      if (table_borders_depth && t->depth == *table_borders_depth) table_borders_depth.reset();
      if (table_properties_depth && t->depth == *table_properties_depth) table_properties_depth.reset();
      continue;
    }
    if (!t->is_element_start()) continue;
    const std::string_view name = local_name(t->name);
    const bool opens = t->kind == XmlTokenKind::start_element;
    if (table_borders_depth) {
      // border_slot gives null for an unknown side name, and such an element is just skipped. The
      // slot takes the result of read_border as it is, so a "no border" value leaves the side
      // unset.
      if (auto* slot = border_slot(style.table_borders, name)) *slot = read_border(*t);
      walker.skip(*t);
    } else if (table_properties_depth) {
      // A self-closed tblBorders goes to the skip branch: with no end tag to clear the mark, the
      // siblings after it would be taken for border sides.
      if (name == "tblBorders" && opens) {
        table_borders_depth = t->depth;
      } else {
        walker.skip(*t);
      }
    } else if (name == "name") {
      style.name = attribute_value(*t, "val").value_or("");
    } else if (name == "basedOn") {
      style.based_on = attribute_value(*t, "val").value_or("");
    } else if (name == "next") {
      style.next = attribute_value(*t, "val").value_or("");
    } else if (name == "pPr") {
      // The property reader takes the element's content up to its end tag from the shared source,
      // so the walker has to be told that this element is already dealt with. The returned status
      // is dropped, as building a style sheet reports no errors.
      walker.mark_consumed();
      (void)read_paragraph_properties(source, *t, style.para, nullptr, theme);
    } else if (name == "rPr") {
      walker.mark_consumed();
      (void)read_run_properties(source, *t, style.run, theme);
    } else if (name == "tblPr" && opens) {
      table_properties_depth = t->depth;
    } else {
      walker.skip(*t);  // tblStylePr and the like: conditional formatting is not applied
    }
  }
}

// Reads a docDefaults element (start just read).
void read_doc_defaults(XmlTokenSource& source, StyleSheet& sheet) {
  // Unlike the other readers, this one has no branch that skips unknown names. pPr and rPr sit
  // inside the pPrDefault and rPrDefault wrappers, and skipping those would lose the defaults.
  ElementWalker walker(source);
  while (const XmlToken* t = walker.next()) {
    if (!t->is_element_start()) continue;
    const std::string_view name = local_name(t->name);
    if (name == "pPr") {
      walker.mark_consumed();
      (void)read_paragraph_properties(source, *t, sheet.default_para, nullptr, sheet.theme);
    } else if (name == "rPr") {
      walker.mark_consumed();
      (void)read_run_properties(source, *t, sheet.default_run, sheet.theme);
    }
  }
}

void read_styles(std::string_view xml, StyleSheet& sheet) {
  ReaderTokenSource source(xml);
  while (true) {
    auto token = source.next();
    if (!token || *token == nullptr) return;
    const XmlToken& t = **token;
    if (!t.is_element_start()) continue;
    const std::string_view name = local_name(t.name);
    if (name == "docDefaults") {
      if (t.kind == XmlTokenKind::start_element) read_doc_defaults(source, sheet);
    } else if (name == "style") {
      Style style;
      // The attributes are taken while t is the current token, before read_style moves the source
      // on. A style without a type counts as a paragraph style.
      style.type = attribute_value(t, "type").value_or("paragraph");
      const std::string id = attribute_value(t, "styleId").value_or("");
      const bool is_default = is_true_flag(t, "default");
      if (t.kind == XmlTokenKind::start_element) read_style(source, style, sheet.theme);
      if (is_default) {
        std::string* slot = style.type == "paragraph"   ? &sheet.default_paragraph_style
                            : style.type == "character" ? &sheet.default_character_style
                            : style.type == "table"     ? &sheet.default_table_style
                                                        : nullptr;
        // The first style flagged as default wins for its type. Types other than these three, such
        // as numbering, have no slot.
        if (slot && slot->empty()) *slot = id;
      }
      // emplace keeps the entry already present, so the first definition of a repeated id stays
      // and later ones are dropped.
      sheet.styles.emplace(id, std::move(style));
    }
  }
}

// A lvl element's content (start just read).
void read_level(XmlTokenSource& source, NumberingLevel& level, const Theme& theme) {
  ElementWalker walker(source);
  while (const XmlToken* t = walker.next()) {
    if (!t->is_element_start()) continue;
    const std::string_view name = local_name(t->name);
    if (name == "start") {
      // A negative or unreadable start leaves the level's initial value of 1 in place; zero is
      // accepted.
      if (auto value = integer_attribute(*t, "val"); value && *value >= 0) level.start = *value;
    } else if (name == "numFmt") {
      level.num_fmt = attribute_value(*t, "val").value_or("decimal");
    } else if (name == "lvlText") {
      level.lvl_text = attribute_value(*t, "val").value_or("");
    } else if (name == "suff") {
      level.suff = attribute_value(*t, "val").value_or("tab");
    } else if (name == "pPr") {
      walker.mark_consumed();
      (void)read_paragraph_properties(source, *t, level.para, nullptr, theme);
    } else if (name == "rPr") {
      walker.mark_consumed();
      (void)read_run_properties(source, *t, level.run, theme);
    } else {
      walker.skip(*t);
    }
  }
}

void read_numbering(std::string_view xml, StyleSheet& sheet) {
  ReaderTokenSource source(xml);
  // These point into the sheet's maps and mark which element is open. std::map does not move its
  // entries on insertion, so they stay valid while others are added.
  AbstractNumbering* abstract = nullptr;
  std::size_t abstract_depth = 0;
  NumberingInstance* instance = nullptr;
  std::size_t instance_depth = 0;
  // The level of the open lvlOverride; kListLevels when none (or not a valid level).
  std::uint32_t override_level = kListLevels;
  while (true) {
    auto token = source.next();
    if (!token || *token == nullptr) return;
    const XmlToken& t = **token;
    if (t.kind == XmlTokenKind::end_element) {
      if (abstract && t.depth == abstract_depth) abstract = nullptr;
      if (instance && t.depth == instance_depth) instance = nullptr;
      if (local_name(t.name) == "lvlOverride") override_level = kListLevels;
      continue;
    }
    if (!t.is_element_start()) continue;
    const std::string_view name = local_name(t.name);
    const bool opens = t.kind == XmlTokenKind::start_element;
    if (name == "abstractNum") {
      // A repeated abstractNumId continues the same entry, and a level read again replaces the
      // earlier one. This differs from styles, where the first definition is kept.
      abstract = &sheet.abstract_numberings[attribute_value(t, "abstractNumId").value_or("")];
      abstract_depth = t.depth;
      if (!opens) abstract = nullptr;
    } else if (name == "num") {
      instance = &sheet.numbering_instances[attribute_value(t, "numId").value_or("")];
      instance_depth = t.depth;
      if (!opens) instance = nullptr;
    } else if (name == "lvl" && abstract && !instance) {
      const auto ilvl = parse_unsigned(attribute_value(t, "ilvl").value_or(""));
      // The level is read even when its ilvl turns out to be unusable, so that its content is
      // consumed and not mistaken for numbering elements. It is stored only for an ilvl from 0 to
      // 8.
      NumberingLevel level;
      if (opens) read_level(source, level, sheet.theme);
      if (ilvl && *ilvl < kListLevels) abstract->levels[*ilvl] = std::move(level);
    } else if (name == "lvl" && opens) {
      if (!skip_element(source, t)) return;  // a level redefined in an override is not applied
    } else if (instance && name == "abstractNumId") {
      instance->abstract_num_id = attribute_value(t, "val").value_or("");
    } else if (instance && name == "lvlOverride") {
      // Both an unreadable ilvl and one that is too large end up as kListLevels, meaning no level:
      // 12 becomes 9, and the startOverride inside is then ignored.
      override_level = std::min(parse_unsigned(attribute_value(t, "ilvl").value_or("")).value_or(kListLevels), kListLevels);
    } else if (instance && override_level < kListLevels && name == "startOverride") {
      if (auto value = integer_attribute(t, "val")) instance->start_overrides[override_level] = *value;
    }
  }
}

// Runs only once all styles are read, because basedOn may name a style that comes later in the
// part. Each chain is walked from its far end, so nearer styles overwrite their ancestors. The
// document defaults are not merged in here and stay in default_para and default_run.
void resolve_styles(StyleSheet& sheet) {
  for (const auto& [id, style] : sheet.styles) {
    const std::vector<std::string> chain = sheet.based_on_chain(id);
    ResolvedStyle resolved;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const auto found = sheet.styles.find(*it);
      // A chain can end in an id that no style defines, because based_on_chain adds the parent's
      // id before looking it up.
      if (found == sheet.styles.end()) continue;
      resolved.para.merge(found->second.para);
      resolved.run.merge(found->second.run);
    }
    sheet.resolved.emplace(id, std::move(resolved));
  }
}

}  // namespace

// The result holds at least the id asked for, even when it is unknown. With A based on B and B
// based on A, the chain is A, B: the second A is found in the list and ends the walk.
std::vector<std::string> StyleSheet::based_on_chain(std::string_view style_id) const {
  std::vector<std::string> chain{std::string(style_id)};
  while (chain.size() < kMaxStyleChain) {
    const auto found = styles.find(chain.back());
    if (found == styles.end() || found->second.based_on.empty()) break;
    const std::string& next = found->second.based_on;
    if (std::find(chain.begin(), chain.end(), next) != chain.end()) break;
    chain.push_back(next);
  }
  return chain;
}

// Computed on each call, since ResolvedStyle carries no table borders. An unknown style gives a
// set with no side filled.
TableBorders StyleSheet::resolved_table_borders(std::string_view style_id) const {
  TableBorders borders;
  const std::vector<std::string> chain = based_on_chain(style_id);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (auto found = styles.find(*it); found != styles.end()) merge_table_borders(borders, found->second.table_borders);
  }
  return borders;
}

StyleSheet build_style_sheet(std::optional<std::string_view> styles_xml, std::optional<std::string_view> theme_xml,
                             std::optional<std::string_view> numbering_xml) {
  StyleSheet sheet;
  // The theme must be read first, as the styles and numbering readers pass sheet.theme to the
  // property readers. An absent part is skipped and leaves the initial values.
  if (theme_xml) sheet.theme = read_theme(*theme_xml);
  if (styles_xml) read_styles(*styles_xml, sheet);
  if (numbering_xml) read_numbering(*numbering_xml, sheet);
  resolve_styles(sheet);
  return sheet;
}

StyleSheet load_style_sheet(const Package& package) {
  std::optional<std::string_view> theme;
  if (auto name = package.theme_part_name()) theme = package.part_text_lenient(*name);
  StyleSheet sheet = build_style_sheet(package.part_text_lenient(package.styles_part()), theme,
                                       package.part_text_lenient(package.numbering_part()));
  const DocumentSettings settings = read_document_settings(package);
  // Without a value in the settings part, the tab stop keeps its initial 48 px.
  if (settings.default_tab_stop) sheet.default_tab_stop = *settings.default_tab_stop;
  sheet.split_page_break_mark = settings.split_page_break_mark;
  return sheet;
}

}  // namespace docx

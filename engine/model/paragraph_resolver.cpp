// Paragraph resolution: style, properties, runs, list label and heading detection.
#include <algorithm>
#include <limits>

#include "model/numbers.h"
#include "model/style_sheet.h"
#include "model/utf8.h"

namespace docx {
namespace {

// Letter labels repeat one letter (27 → AA); past this many repeats they fall back to
// decimal so a huge counter never builds a huge label.
constexpr std::int64_t kMaxLetterRepeats = 32;
// Outline levels 0 to 8 make a heading; 9 and above count as body text, the same as no level at
// all.
constexpr std::uint32_t kNoOutlineLevel = 9;

// The pointer leads into the sheet's own map, so it must not outlive the sheet; an unknown id
// gives null.
const ResolvedStyle* find_resolved(const StyleSheet& sheet, std::string_view id) {
  const auto found = sheet.resolved.find(id);
  return found == sheet.resolved.end() ? nullptr : &found->second;
}

// Lowest layer of run formatting, below the document defaults. Merging never clears a set field,
// so whatever is layered on this record still has a size and a family.
RunProps base_run_props() {
  RunProps base;
  base.font_size = 12.0;
  base.font_family = "Times New Roman";
  return base;
}

// Flattens a merged record: unset toggles become false and an unset colour becomes "", while size
// and family stay optional.
RunInfo to_run_info(std::string text, const RunProps& props) {
  RunInfo run;
  run.text = std::move(text);
  run.bold = props.bold.value_or(false);
  run.italic = props.italic.value_or(false);
  run.underline = props.underline.value_or(false);
  run.color = props.color.value_or("");
  run.font_size = props.font_size;
  run.font_family = props.font_family;
  // Word kerns from the given size up; text without a size is 10 pt.
  run.kerning = props.kern && *props.kern > 0.0 && props.font_size.value_or(10.0) >= *props.kern;
  return run;
}

bool contains(std::string_view haystack, std::string_view needle) { return haystack.find(needle) != std::string_view::npos; }

bool is_blank(std::string_view text) { return trim_ascii(text).empty(); }

// The limits are tested before adding because signed overflow is undefined behaviour; a counter at
// the maximum simply stays there.
std::int64_t saturating_add(std::int64_t value, std::int64_t delta) {
  if (delta > 0 && value > std::numeric_limits<std::int64_t>::max() - delta) return std::numeric_limits<std::int64_t>::max();
  if (delta < 0 && value < std::numeric_limits<std::int64_t>::min() - delta) return std::numeric_limits<std::int64_t>::min();
  return value + delta;
}

// Takes the largest numeral that still fits, over and over. Pairs such as CM and IV sit in the
// table, so no subtraction rule is needed: 1994 gives M (994 left), CM (94), XC (4), IV. Zero or
// less gives an empty string.
std::string roman(std::int64_t n) {
  static constexpr std::pair<std::int64_t, std::string_view> kNumerals[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string out;
  for (const auto& [value, numeral] : kNumerals) {
    while (n >= value) {
      out += numeral;
      n -= value;
    }
  }
  return out;
}

// Turns a bullet drawn from a symbol font into a Unicode character that ordinary fonts can show.
// The tests on the font name are in lower case, so the caller must lower it first.
char32_t map_bullet_char(char32_t c, std::string_view font) {
  if (contains(font, "wingdings")) {
    // Symbol font characters may be stored in the private range U+F000 to U+F0FF; both forms are
    // brought to the plain code, so U+F0FC and 0xFC both give the check mark U+2713.
    const char32_t code = (c >= 0xF000 && c <= 0xF0FF) ? c - 0xF000 : c;
    switch (code) {
      case 0x6E:
      case 0xA7:
        return 0x25AA;
      case 0x71:
        return 0x2751;
      case 0x76:
        return 0x2756;
      case 0xA8:
        return 0x25FB;
      case 0xD8:
        return 0x27A2;
      case 0xFC:
        return 0x2713;
      default:
        return 0x2022;
    }
  }
  if (contains(font, "symbol")) return 0x2022;
  // In other fonts a private-range character has no agreed shape, so it becomes a round bullet, as
  // does the middle dot.
  if (c == 0x00B7 || (c >= 0xF000 && c <= 0xF0FF)) return 0x2022;
  // A letter o in a Courier font serves as a hollow bullet; in other fonts it stays a letter.
  if (c == U'o' && contains(font, "courier")) return 0x25E6;
  return c;
}

std::string bullet_text(std::string_view lvl_text, std::string_view font) {
  std::string out;
  for (char32_t c : decode_utf8(lvl_text)) append_utf8(out, map_bullet_char(c, font));
  return out;
}

const NumberingLevel* find_level(const AbstractNumbering* abstract, std::uint32_t level) {
  if (!abstract) return nullptr;
  const auto found = abstract->levels.find(level);
  return found == abstract->levels.end() ? nullptr : &found->second;
}

// A label that is returned has a non-null level, which resolve_paragraph relies on when it reads
// the level's run properties. The level belongs to the sheet.
struct ListLabel {
  std::string text;
  const NumberingLevel* level = nullptr;
};

// Advances the story's counters for this paragraph and writes its label text.
std::optional<ListLabel> next_list_label(const StyleSheet& sheet, const std::string& num_id, std::uint32_t ilvl,
                                         ListCounters& counters) {
  const auto instance = sheet.numbering_instances.find(num_id);
  // An unknown list leaves the counters untouched.
  if (instance == sheet.numbering_instances.end()) return std::nullopt;
  const std::uint32_t level_index = std::min(ilvl, kListLevels - 1);
  const auto abstract_found = sheet.abstract_numberings.find(instance->second.abstract_num_id);
  const AbstractNumbering* abstract =
      abstract_found == sheet.abstract_numberings.end() ? nullptr : &abstract_found->second;
  ++counters.changes;
  // Counters are kept per abstract numbering, so two lists that share one carry on the same count
  // unless a start override steps in.
  auto& values = counters.counters[instance->second.abstract_num_id];

  // Overrides take effect only the first time a list id is met in the story; later paragraphs of
  // that list just count on.
  if (counters.seen_num_ids.insert(num_id).second) {
    for (const auto& [level, start] : instance->second.start_overrides) {
      if (level >= kListLevels) continue;
      // One below the start, because the increment further down runs next: a start of 5 is stored
      // as 4 and the first item at that level shows 5.
      values[level] = saturating_add(start, -1);
      for (std::uint32_t deeper = level + 1; deeper < kListLevels; ++deeper) values[deeper].reset();
    }
  }
  const NumberingLevel* level = find_level(abstract, level_index);
  auto& counter = values[level_index];
  // The first item at a level takes the level's start value as it is; only later items add one.
  counter = counter ? saturating_add(*counter, 1) : (level ? level->start : 1);
  // A new item restarts the levels below it: after 1, 1.1, 1.2 and 2, the next second-level item
  // is 2.1 when that level starts at 1.
  for (std::uint32_t deeper = level_index + 1; deeper < kListLevels; ++deeper) values[deeper].reset();
  // The count has already moved at this point, so a paragraph on an undefined level still affects
  // the numbers after it.
  if (!level) return std::nullopt;

  ListLabel label{{}, level};
  if (level->num_fmt == "none") {
    // no number or symbol; only the suffix below
  } else if (level->num_fmt == "bullet") {
    label.text = bullet_text(level->lvl_text, to_lower_ascii(level->run.font_family.value_or("")));
  } else {
    const std::string& pattern = level->lvl_text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      // %1 to %9 stand for the levels 0 to 8; any other percent sign is copied as text. With
      // counters 2 and 3 in decimal, "%1.%2." becomes "2.3.".
      if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
        const auto k = static_cast<std::uint32_t>(pattern[i + 1] - '1');
        const NumberingLevel* shown = find_level(abstract, k);
        // A level that has not been counted yet shows its start value, without its counter being
        // set.
        const std::int64_t value = values[k].value_or(shown ? shown->start : 1);
        // Each number is written in the format of the level it comes from, not in that of the
        // paragraph's own level.
        label.text += format_list_number(value, shown ? std::string_view(shown->num_fmt) : "decimal");
        ++i;
      } else {
        label.text.push_back(pattern[i]);
      }
    }
  }
  if (level->suff == "space") label.text.push_back(' ');
  return label;
}

}  // namespace

std::string format_list_number(std::int64_t n, std::string_view num_fmt) {
  // The position within the alphabet picks the letter and the number of full rounds sets the
  // repeats: for 28, 27 % 26 gives b and 27 / 26 + 1 gives two, so "bb". Above 832 the number is
  // written in decimal.
  if ((num_fmt == "lowerLetter" || num_fmt == "upperLetter") && n >= 1 && n <= 26 * kMaxLetterRepeats) {
    const char letter = static_cast<char>((num_fmt == "lowerLetter" ? 'a' : 'A') + (n - 1) % 26);
    return std::string(static_cast<std::size_t>((n - 1) / 26 + 1), letter);
  }
  if ((num_fmt == "lowerRoman" || num_fmt == "upperRoman") && n >= 1 && n <= 3999) {
    const std::string upper = roman(n);
    return num_fmt == "lowerRoman" ? to_lower_ascii(upper) : upper;
  }
  // Only a single digit needs the zero: 7 gives "07", while 10 falls through to plain decimal.
  if (num_fmt == "decimalZero" && n >= 0 && n < 10) return std::string{'0', static_cast<char>('0' + n)};
  if (num_fmt == "ordinal") {
    std::string ordinal = std::to_string(n);
    ordinal.append("º");
    return ordinal;
  }
  // Also the fallback for unknown formats and for values outside a format's range.
  return std::to_string(n);
}

// Accepts six hex digits with or without a leading #; anything else, such as "auto", is not dark.
bool is_dark_color(std::string_view color) {
  if (!color.empty() && color.front() == '#') color.remove_prefix(1);
  if (color.size() != 6) return false;
  int channels[3] = {0, 0, 0};
  for (std::size_t i = 0; i < 6; ++i) {
    const char c = color[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    channels[i / 2] = channels[i / 2] * 16 + digit;
  }
  // Weighted brightness from 0 to 255: pure red gives about 76 and is dark, yellow gives about 226
  // and is not.
  return 0.299 * channels[0] + 0.587 * channels[1] + 0.114 * channels[2] < 140.0;
}

// Layers are merged from general to specific, so the order of the merges decides which value wins.
// Paragraphs of a story must come in document order with the same counters, since each numbered
// one advances them.
ParagraphInfo resolve_paragraph(const StyleSheet& sheet, const RawParagraph& raw, std::uint32_t index,
                                ListCounters& counters, std::string_view table_style) {
  ParagraphInfo info;
  info.index = index;

  // 1. Style.
  const bool named_known = raw.style_id && sheet.styles.contains(*raw.style_id);
  // Formatting falls back to the default style for an unknown id, whereas info.style keeps the id
  // as written.
  const std::string style_id = named_known ? *raw.style_id : sheet.default_paragraph_style;
  info.style = raw.style_id ? *raw.style_id
               : !sheet.default_paragraph_style.empty() ? sheet.default_paragraph_style
                                                        : std::string("Normal");
  const ResolvedStyle* style = find_resolved(sheet, style_id);
  static const ResolvedStyle kNoStyle;
  if (!style) style = &kNoStyle;

  // 2. Numbering choice.
  std::optional<std::string> num_id = raw.props.num_id ? raw.props.num_id : style->para.num_id;
  // List id "0" switches numbering off, which lets a paragraph drop the list its style would give
  // it.
  if (num_id && *num_id == "0") num_id.reset();
  const std::uint32_t ilvl = raw.props.ilvl.value_or(style->para.ilvl.value_or(0));

  // 6 (counters move first: the level's properties take part in step 3).
  std::optional<ListLabel> label;
  if (num_id) label = next_list_label(sheet, *num_id, ilvl, counters);

  // A table's style comes between the document defaults and the paragraph's style. Run
  // properties of the default paragraph style that only restate the defaults leave the
  // table style's in place (a table style's font size shows in Normal paragraphs).
  const ResolvedStyle* table = table_style.empty() ? nullptr : find_resolved(sheet, table_style);
  RunProps style_run = style->run;
  // With default size 10, Normal also 10 and table style 9, the 10 is dropped here and the
  // paragraph gets 9.
  if (table != nullptr && style_id == sheet.default_paragraph_style) style_run = style_run.beyond(sheet.default_run);
  RunProps base_run = base_run_props();
  base_run.merge(sheet.default_run);
  if (table != nullptr) base_run.merge(table->run);
  base_run.merge(style_run);

  // 3. Paragraph properties.
  ParaProps props = sheet.default_para;
  if (table != nullptr) props.merge(table->para);
  props.merge(style->para);
  // The list level overrides the style's indents, and the paragraph's own properties override
  // both.
  if (label && label->level) props.merge(label->level->para);
  props.merge(raw.props);

  // 4. Paragraph-level run properties.
  RunProps paragraph_run = base_run;
  paragraph_run.merge(raw.mark_props);

  // 5. Runs.
  bool all_bold = true, all_italic = true, any_text = false;
  for (const RawRun& run : raw.runs) {
    // Starts from base_run, not paragraph_run: formatting of the paragraph mark reaches the label
    // but not the text.
    RunProps props_of_run = base_run;
    const std::string& character_style =
        sheet.resolved.contains(run.style_id) ? run.style_id : sheet.default_character_style;
    if (const ResolvedStyle* character = find_resolved(sheet, character_style)) props_of_run.merge(character->run);
    props_of_run.merge(run.props);
    RunInfo resolved = to_run_info(run.text, props_of_run);
    // Blank runs have no say, so a plain space between bold words does not stop the paragraph from
    // counting as bold.
    if (!is_blank(run.text)) {
      any_text = true;
      all_bold = all_bold && resolved.bold;
      all_italic = all_italic && resolved.italic;
    }
    info.text += run.text;
    info.runs.push_back(std::move(resolved));
  }
  info.run_count = static_cast<std::uint32_t>(info.runs.size());

  if (label) {
    RunProps label_props = paragraph_run;
    label_props.merge(label->level->run);
    const std::string font = to_lower_ascii(label->level->run.font_family.value_or(""));
    // Bullet characters of these fonts were already mapped to Unicode, so the label goes back to
    // the paragraph's font.
    if (contains(font, "symbol") || contains(font, "wingdings")) label_props.font_family = paragraph_run.font_family;
    info.list_label = to_run_info(std::move(label->text), label_props);
  }

  // 7. Heading.
  const std::uint32_t outline = props.outline_level.value_or(kNoOutlineLevel);
  if (outline < kNoOutlineLevel) info.outline_level = outline;
  std::string style_name;
  if (auto found = sheet.styles.find(style_id); found != sheet.styles.end()) style_name = found->second.name;
  // The id as written is tested along with the name of the style in effect, so an undefined id
  // like "Heading7" still marks a heading.
  const std::string lower_id = to_lower_ascii(info.style), lower_name = to_lower_ascii(style_name);
  bool named_heading = false;
  // A match anywhere in the text is enough, so "Subtitle" counts too. Such a heading may have no
  // outline level.
  for (std::string_view word : {"heading", "title", "encabezado", "título"}) {
    named_heading = named_heading || contains(lower_id, word) || contains(lower_name, word);
  }
  info.is_heading = outline < kNoOutlineLevel || named_heading;

  // 8. Values.
  info.align = props.align.value_or("left");
  info.indent_left = props.indent_left.value_or(0.0);
  info.indent_right = props.indent_right.value_or(0.0);
  info.indent_first_line = props.indent_first_line.value_or(0.0);
  info.space_before = props.space_before.value_or(0.0);
  info.space_after = props.space_after.value_or(0.0);
  info.line_spacing = props.line_spacing;
  if (props.line_height && props.line_rule == "exact") info.line_exact = props.line_height;
  if (props.line_height && props.line_rule == "atLeast") info.line_at_least = props.line_height;
  info.keep_next = props.keep_next.value_or(false);
  info.keep_lines = props.keep_lines.value_or(false);
  info.page_break_before = props.page_break_before.value_or(false);
  info.contextual_spacing = props.contextual_spacing.value_or(false);
  info.widow_control = props.widow_control.value_or(true);
  info.borders = props.borders;
  info.tab_stops = props.tabs;
  // An empty shading is an explicit "none" that has overridden the layers below, so it is left
  // unset here.
  if (props.shading && !props.shading->empty()) info.shading = props.shading;
  info.drop_cap = props.drop_cap;
  info.default_tab_stop = sheet.default_tab_stop;
  info.split_page_break_mark = sheet.split_page_break_mark;
  info.color = paragraph_run.color.value_or("");
  info.font_size = paragraph_run.font_size;
  info.font_family = paragraph_run.font_family;
  // A paragraph without visible text takes its weight from the paragraph mark.
  info.bold = any_text ? all_bold : paragraph_run.bold.value_or(false);
  info.italic = any_text ? all_italic : paragraph_run.italic.value_or(false);
  info.spacing_resolved = true;
  info.section_break_after = false;
  return info;
}

}  // namespace docx

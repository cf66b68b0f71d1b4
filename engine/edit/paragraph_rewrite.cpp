#include "edit/paragraph_rewrite.h"

#include <algorithm>
#include <cmath>

#include "edit/unicode_text.h"
#include "edit/xml_children.h"
#include "model/document_reader.h"
#include "model/run_characters.h"
#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx::edit {
namespace {

constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);

struct SourceRun {
  std::string properties;  // the rPr element, or empty
  const RunInfo* model = nullptr;
};

struct Character {
  char32_t value = 0;
  std::size_t run = kNoRun;
  std::optional<RunFormat> format;
  std::string element;  // written back as it was (a symbol, a positional tab, a hyphen)
};

// Markup the editor does not model, kept at its text offset.
struct Markup {
  std::string bytes;
  std::string local;
  std::size_t run = kNoRun;  // inside this run; kNoRun: directly in the paragraph
  std::uint32_t offset = 0;
};

struct ParsedParagraph {
  std::string prefix;
  std::string start_tag;
  std::string end_tag;
  std::optional<std::string> properties;  // the pPr element
  std::vector<SourceRun> runs;
  std::vector<Character> characters;
  std::vector<Markup> markup;
};

Error xml_error(const Error& error) { return make_error("XML error: " + error.message); }

class ParagraphParser {
 public:
  explicit ParagraphParser(std::string_view element) : text_(element), reader_(element) {}

  Result<ParsedParagraph> parse() {
    auto first = next();
    if (!first) return first.take_error();
    if (*first == nullptr || !(*first)->is_element_start() || local_name((*first)->name) != "p") {
      return make_error(std::string(kNotAParagraphMessage));
    }
    const XmlToken& root = **first;
    out_.prefix = prefix_of(root.name);
    const std::string name(root.name);
    std::string start(text_.substr(root.begin, root.end - root.begin));
    if (root.kind == XmlTokenKind::empty_element) {
      start.erase(start.size() - 2);
      out_.start_tag = start + ">";
      out_.end_tag = "</" + name + ">";
      return std::move(out_);
    }
    out_.start_tag = std::move(start);
    while (true) {
      auto token = next();
      if (!token) return token.take_error();
      if (*token == nullptr) return xml_error(make_error("paragraph without an end tag"));
      const XmlToken& t = **token;
      if (t.kind == XmlTokenKind::end_element && t.depth == 0) {
        out_.end_tag = std::string(text_.substr(t.begin, t.end - t.begin));
        return std::move(out_);
      }
      const std::string_view local = t.is_element_start() ? local_name(t.name) : std::string_view();
      if (local == "pPr" && !out_.properties) {
        auto bytes = whole_element(t);
        if (!bytes) return bytes.take_error();
        out_.properties = std::move(*bytes);
      } else if (local == "r" && t.kind == XmlTokenKind::start_element) {
        if (Status read = read_run(); !read) return read.take_error();
      } else {
        auto bytes = t.is_element_start() ? whole_element(t) : Result<std::string>(token_bytes(t));
        if (!bytes) return bytes.take_error();
        out_.markup.push_back({std::move(*bytes), std::string(local), kNoRun, offset()});
      }
    }
  }

 private:
  Result<const XmlToken*> next() {
    auto token = reader_.next();
    if (!token) return xml_error(token.error());
    return *token;
  }
  std::uint32_t offset() const { return static_cast<std::uint32_t>(out_.characters.size()); }
  std::string token_bytes(const XmlToken& t) const { return std::string(text_.substr(t.begin, t.end - t.begin)); }

  // The element's bytes; the reader moves past its end.
  Result<std::string> whole_element(const XmlToken& t) {
    const std::size_t begin = t.begin;
    auto end = element_end(text_, begin);
    if (!end) return xml_error(end.error());
    while (reader_.offset() < *end) {
      auto inner = next();
      if (!inner) return inner.take_error();
      if (*inner == nullptr) break;
    }
    return std::string(text_.substr(begin, *end - begin));
  }

  void add_character(char32_t value, std::size_t run) { out_.characters.push_back({value, run, std::nullopt, {}}); }

  Status read_run() {
    const std::size_t run = out_.runs.size();
    out_.runs.emplace_back();
    while (true) {
      auto token = next();
      if (!token) return token.take_error();
      if (*token == nullptr) return xml_error(make_error("run without an end tag"));
      const XmlToken& t = **token;
      if (t.kind == XmlTokenKind::end_element && t.depth == 1) return Ok{};
      if (!t.is_element_start()) {
        if (t.kind != XmlTokenKind::text) out_.markup.push_back({token_bytes(t), std::string(), run, offset()});
        continue;
      }
      const std::string_view local = local_name(t.name);
      const bool opens = t.kind == XmlTokenKind::start_element;
      if (local == "t") {
        if (opens) {
          if (Status read = read_text(run); !read) return read;
        }
        continue;
      }
      const std::optional<char32_t> special = run_element_char(t);
      auto bytes = whole_element(t);
      if (!bytes) return bytes.take_error();
      if (local == "rPr") {
        out_.runs[run].properties = std::move(*bytes);
      } else if (special) {
        add_character(*special, run);
        // Tabs and breaks are written anew; the others keep their markup.
        if (local != "tab" && local != "br" && local != "cr") out_.characters.back().element = std::move(*bytes);
      } else {
        out_.markup.push_back({std::move(*bytes), std::string(local), run, offset()});
      }
    }
  }

  Status read_text(std::size_t run) {
    std::string text;
    while (true) {
      auto token = next();
      if (!token) return token.take_error();
      if (*token == nullptr) return xml_error(make_error("text without an end tag"));
      const XmlToken& t = **token;
      if (t.kind == XmlTokenKind::end_element && t.depth == 2) break;
      if (t.kind == XmlTokenKind::text) text += xml_unescape(t.content);
      if (t.kind == XmlTokenKind::cdata) text += t.content;
    }
    for (char32_t c : decode_utf8_text(text)) add_character(c, run);
    return Ok{};
  }

  std::string_view text_;
  XmlReader reader_;
  ParsedParagraph out_;
};

// Parses the element and pairs its direct runs with the model's runs.
Result<ParsedParagraph> parse_checked(std::string_view element, const ParagraphInfo& model) {
  auto parsed = ParagraphParser(element).parse();
  if (!parsed) return parsed;
  std::vector<std::string> texts(parsed->runs.size());
  for (const Character& c : parsed->characters) texts[c.run] += encode_utf8(std::u32string_view(&c.value, 1));
  std::size_t next_model = 0;
  for (std::size_t run = 0; run < texts.size(); ++run) {
    if (texts[run].empty()) continue;
    if (next_model >= model.runs.size() || model.runs[next_model].text != texts[run]) {
      return make_error(std::string(kUnsupportedContentMessage));
    }
    parsed->runs[run].model = &model.runs[next_model++];
  }
  if (next_model != model.runs.size()) return make_error(std::string(kUnsupportedContentMessage));
  return parsed;
}

std::string normalize_color(std::string_view color) {
  std::string out = trim_white_space(color);
  if (!out.empty() && out.front() == '#') out.erase(0, 1);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  });
  return out == "AUTO" ? std::string() : out;
}

class RunPropertyWriter {
 public:
  explicit RunPropertyWriter(std::string prefix) : prefix_(std::move(prefix)) {}

  // The run's properties with the format's differing values written over them and revision
  // marks removed; `wrote` tells whether a format value was written.
  Result<std::string> write(const SourceRun* run, const std::optional<RunFormat>& format, bool& wrote) const {
    const std::string base = run != nullptr ? run->properties : std::string();
    auto element = base.empty() ? Result<PropertyElement>(PropertyElement::make(q("rPr"))) : PropertyElement::parse(base);
    if (!element) return xml_error(element.error());
    for (std::string_view mark : {"ins", "del", "rPrChange", "moveFrom", "moveTo"}) element->remove(mark);
    if (format) apply(*element, *format, run != nullptr ? run->model : nullptr, wrote);
    return element->empty() ? std::string() : element->str();
  }

 private:
  std::string q(std::string_view local) const { return qualified(prefix_, local); }
  std::string empty_with_val(std::string_view local, std::string_view value) const {
    return "<" + q(local) + " " + q("val") + "=\"" + xml_attribute_data(value) + "\"/>";
  }

  void toggle(PropertyElement& element, std::string_view local, FormatToggle wanted, bool current,
              std::string_view on, std::string_view off, bool& wrote) const {
    if (wanted == FormatToggle::unchanged || (wanted == FormatToggle::yes) == current) return;
    std::string bytes = wanted == FormatToggle::yes ? (on.empty() ? "<" + q(local) + "/>" : empty_with_val(local, on))
                                                    : empty_with_val(local, off);
    element.set(local, std::move(bytes), run_property_order());
    wrote = true;
  }

  void apply(PropertyElement& element, const RunFormat& format, const RunInfo* model, bool& wrote) const {
    const RunInfo none;
    const RunInfo& current = model != nullptr ? *model : none;
    toggle(element, "b", format.bold, current.bold, "", "0", wrote);
    toggle(element, "i", format.italic, current.italic, "", "0", wrote);
    toggle(element, "u", format.underline, current.underline, "single", "none", wrote);
    if (format.color && !format.color->empty() && normalize_color(*format.color) != normalize_color(current.color)) {
      element.set("color", empty_with_val("color", *format.color), run_property_order());
      wrote = true;
    }
    if (format.size && current.font_size != format.size) {
      const auto half_points = static_cast<long long>(std::llround(*format.size * 2.0));
      element.set("sz", empty_with_val("sz", std::to_string(half_points)), run_property_order());
      wrote = true;
    }
    if (format.font_family && !format.font_family->empty() && current.font_family != format.font_family) {
      const std::string family = xml_attribute_data(*format.font_family);
      element.set("rFonts",
                  "<" + q("rFonts") + " " + q("ascii") + "=\"" + family + "\" " + q("hAnsi") + "=\"" + family + "\"/>",
                  run_property_order());
      wrote = true;
    }
  }

  std::string prefix_;
};

struct Assembly {
  std::string start_tag;
  std::optional<std::string> properties;
  std::vector<Character> characters;
  std::vector<Markup> markup;  // offsets into `characters`
};

// Writes the paragraph: markup at its offsets, characters grouped into runs by their final
// run properties.
Result<std::string> assemble(const ParsedParagraph& source, Assembly assembly, bool& wrote) {
  const RunPropertyWriter writer(source.prefix);
  const auto q = [&](std::string_view local) { return qualified(source.prefix, local); };
  std::vector<std::string> properties;
  properties.reserve(assembly.characters.size());
  for (const Character& c : assembly.characters) {
    auto written = writer.write(c.run == kNoRun ? nullptr : &source.runs[c.run], c.format, wrote);
    if (!written) return written.take_error();
    properties.push_back(std::move(*written));
  }
  std::stable_sort(assembly.markup.begin(), assembly.markup.end(),
                   [](const Markup& a, const Markup& b) { return a.offset < b.offset; });

  std::string out = assembly.start_tag;
  if (assembly.properties) out += *assembly.properties;
  std::size_t next_markup = 0;
  std::size_t i = 0;
  const std::size_t count = assembly.characters.size();
  while (i < count || next_markup < assembly.markup.size()) {
    if (next_markup < assembly.markup.size() && assembly.markup[next_markup].offset <= i) {
      const Markup& first = assembly.markup[next_markup];
      if (first.run == kNoRun) {
        out += first.bytes;
        ++next_markup;
        continue;
      }
      out += "<" + q("r") + ">" + source.runs[first.run].properties;
      while (next_markup < assembly.markup.size() && assembly.markup[next_markup].offset <= i &&
             assembly.markup[next_markup].run == first.run) {
        out += assembly.markup[next_markup++].bytes;
      }
      out += "</" + q("r") + ">";
      continue;
    }
    const std::size_t limit = next_markup < assembly.markup.size() ? assembly.markup[next_markup].offset : count;
    std::size_t end = i + 1;
    while (end < count && end < limit && properties[end] == properties[i]) ++end;
    out += "<" + q("r") + ">" + properties[i];
    std::u32string stretch;
    const auto flush = [&] {
      if (stretch.empty()) return;
      out += "<" + q("t") + " xml:space=\"preserve\">" + xml_character_data(stretch) + "</" + q("t") + ">";
      stretch.clear();
    };
    for (std::size_t k = i; k < end; ++k) {
      const char32_t c = assembly.characters[k].value;
      if (!assembly.characters[k].element.empty()) {
        flush();
        out += assembly.characters[k].element;
      } else if (c == U'\t' || c == U'\n' || c == U'\f' || c == kColumnBreak) {
        flush();
        out += c == U'\t'   ? "<" + q("tab") + "/>"
               : c == U'\n' ? "<" + q("br") + "/>"
               : c == U'\f' ? "<" + q("br") + " " + q("type") + "=\"page\"/>"
                            : "<" + q("br") + " " + q("type") + "=\"column\"/>";
      } else {
        stretch.push_back(c);
      }
    }
    flush();
    out += "</" + q("r") + ">";
    i = end;
  }
  return out + source.end_tag;
}

Result<std::optional<std::string>> aligned_properties(const ParsedParagraph& source, const ParagraphInfo& model,
                                                      const std::optional<std::string>& alignment, bool& changed) {
  if (!alignment) return source.properties;
  const std::string wanted = normalize_alignment(*alignment);
  if (wanted == normalize_alignment(model.align)) return source.properties;
  auto element = source.properties ? PropertyElement::parse(*source.properties)
                                   : Result<PropertyElement>(PropertyElement::make(qualified(source.prefix, "pPr")));
  if (!element) return xml_error(element.error());
  const std::string jc = "<" + qualified(source.prefix, "jc") + " " + qualified(source.prefix, "val") + "=\"" + wanted + "\"/>";
  element->set("jc", jc, paragraph_property_order());
  changed = true;
  return std::optional<std::string>(element->str());
}

bool closes_a_range(const Markup& markup) { return markup.run == kNoRun && markup.local.ends_with("End"); }

std::string without_word_ids(std::string_view start_tag) {
  const std::string closed = std::string(start_tag) + "</x>";
  XmlReader reader(closed);
  auto token = reader.next();
  if (!token || *token == nullptr) return std::string(start_tag);
  std::string out = "<" + std::string((*token)->name);
  for (const XmlAttribute& attribute : (*token)->attributes) {
    if (attribute.name.ends_with(":paraId") || attribute.name.ends_with(":textId")) continue;
    std::string value(attribute.raw_value);
    for (std::size_t at = value.find('"'); at != std::string::npos; at = value.find('"', at)) value.replace(at, 1, "&quot;");
    out += " " + std::string(attribute.name) + "=\"" + value + "\"";
  }
  return out + ">";
}

}  // namespace

std::string normalize_alignment(std::string_view alignment) {
  if (alignment == "center") return "center";
  if (alignment == "right" || alignment == "end") return "right";
  if (alignment == "both" || alignment == "justify" || alignment == "distribute") return "both";
  return "left";
}

Result<std::u32string> paragraph_text(std::string_view element, const ParagraphInfo& model) {
  auto parsed = parse_checked(element, model);
  if (!parsed) return parsed.take_error();
  std::u32string text;
  for (const Character& c : parsed->characters) text.push_back(c.value);
  return text;
}

Result<std::string> rewrite_paragraph(std::string_view element, const ParagraphInfo& model,
                                      const ParagraphRewrite& rewrite) {
  auto parsed = parse_checked(element, model);
  if (!parsed) return parsed.take_error();
  const std::vector<Character>& old = parsed->characters;
  const auto n = static_cast<std::uint32_t>(old.size());

  std::uint32_t start = 0, end = 0;
  std::u32string inserted;
  if (rewrite.change.whole) {
    const std::u32string fresh = normalize_line_ends(*rewrite.change.whole);
    const auto m = static_cast<std::uint32_t>(fresh.size());
    while (start < n && start < m && old[start].value == fresh[start]) ++start;
    std::uint32_t suffix = 0;
    while (suffix < n - start && suffix < m - start && old[n - 1 - suffix].value == fresh[m - 1 - suffix]) ++suffix;
    end = n - suffix;
    inserted = fresh.substr(start, m - start - suffix);
  } else {
    start = std::min(rewrite.change.start, n);
    end = std::min(rewrite.change.end, n);
    if (start > end) std::swap(start, end);
    inserted = normalize_line_ends(rewrite.change.replacement);
  }
  const auto added = static_cast<std::uint32_t>(inserted.size());

  Assembly assembly;
  assembly.start_tag = parsed->start_tag;
  const std::size_t inserted_run = n == 0 ? kNoRun : old[start > 0 ? start - 1 : 0].run;
  assembly.characters.assign(old.begin(), old.begin() + start);
  for (char32_t c : inserted) assembly.characters.push_back({c, inserted_run, std::nullopt, {}});
  assembly.characters.insert(assembly.characters.end(), old.begin() + end, old.end());
  if (rewrite.formats) {
    if (rewrite.formats->size() != assembly.characters.size()) {
      return make_error("El número de formatos no coincide con el texto.");
    }
    for (std::size_t i = 0; i < assembly.characters.size(); ++i) assembly.characters[i].format = (*rewrite.formats)[i];
  }
  for (Markup markup : parsed->markup) {
    if (markup.offset >= end) {
      markup.offset = markup.offset - (end - start) + added;
    } else if (markup.offset > start) {
      markup.offset = start;  // inside the deleted range: kept where the range was
    }
    assembly.markup.push_back(std::move(markup));
  }
  bool changed = start != end || added > 0;
  auto properties = aligned_properties(*parsed, model, rewrite.alignment, changed);
  if (!properties) return properties.take_error();
  assembly.properties = std::move(*properties);
  bool wrote = false;
  auto out = assemble(*parsed, std::move(assembly), wrote);
  if (!out) return out;
  if (!changed && !wrote) return std::string(element);
  return out;
}

Result<SplitParagraphs> split_paragraph(std::string_view element, const ParagraphInfo& model, std::uint32_t offset,
                                        const StyleSheet& sheet) {
  auto parsed = parse_checked(element, model);
  if (!parsed) return parsed.take_error();
  const auto n = static_cast<std::uint32_t>(parsed->characters.size());
  const std::uint32_t at = std::min(offset, n);

  Assembly first, second;
  first.start_tag = parsed->start_tag;
  second.start_tag = without_word_ids(parsed->start_tag);
  first.characters.assign(parsed->characters.begin(), parsed->characters.begin() + at);
  second.characters.assign(parsed->characters.begin() + at, parsed->characters.end());
  for (Markup markup : parsed->markup) {
    const bool stays = markup.offset < at || (markup.offset == at && (at == n || closes_a_range(markup)));
    if (stays) {
      first.markup.push_back(std::move(markup));
    } else {
      markup.offset -= at;
      second.markup.push_back(std::move(markup));
    }
  }
  if (parsed->properties) {
    auto without_section = PropertyElement::parse(*parsed->properties);
    if (!without_section) return xml_error(without_section.error());
    without_section->remove("sectPr");
    first.properties = without_section->str();
  }
  second.properties = parsed->properties;
  if (at == n) {
    const std::string q_p = parsed->prefix;
    auto properties = parsed->properties ? PropertyElement::parse(*parsed->properties)
                                         : Result<PropertyElement>(PropertyElement::make(qualified(q_p, "pPr")));
    if (!properties) return xml_error(properties.error());
    if (n > 0) {
      const std::size_t run = parsed->characters.back().run;
      const std::string& mark = parsed->runs[run].properties;
      if (mark.empty()) {
        properties->remove("rPr");
      } else {
        properties->set("rPr", mark, paragraph_property_order());
      }
    }
    const auto style = sheet.styles.find(model.style);
    if (style != sheet.styles.end() && !style->second.next.empty() && style->second.next != model.style) {
      properties->set("pStyle",
                      "<" + qualified(q_p, "pStyle") + " " + qualified(q_p, "val") + "=\"" +
                          xml_attribute_data(style->second.next) + "\"/>",
                      paragraph_property_order());
    }
    second.properties = properties->empty() && !parsed->properties ? std::nullopt
                                                                   : std::optional<std::string>(properties->str());
  }
  bool wrote = false;
  auto first_text = assemble(*parsed, std::move(first), wrote);
  if (!first_text) return first_text.take_error();
  auto second_text = assemble(*parsed, std::move(second), wrote);
  if (!second_text) return second_text.take_error();
  return SplitParagraphs{std::move(*first_text), std::move(*second_text)};
}

}  // namespace docx::edit

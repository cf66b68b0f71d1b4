/*
 * Splits a footnotes or endnotes part into separate notes, reads the document-wide settings, and
 * writes the displayed numbers into the body's reference marks. The settings part is found through
 * the document part's relationships, and its note numbering becomes the base that
 * number_note_marks overlays with each section's own values. That function changes the marks in
 * place and gets each mark's text from note_number_text. Nothing is kept between calls, so the
 * settings must be read before the marks are numbered.
 */
#include "model/notes.h"

#include <algorithm>

#include "model/document_info.h"
#include "model/numbers.h"
#include "model/style_sheet.h"
#include "package/part_names.h"
#include "package/xml.h"

namespace docx {
namespace {

constexpr std::string_view kSettingsPart = "word/settings.xml";

// An on/off element without a val attribute counts as on; only 0, false and off, in any letter
// case, turn it off.
bool on(const XmlToken& t) {
  const auto value = attribute_value(t, "val");
  if (!value) return true;
  const std::string lower = to_lower_ascii(*value);
  return lower != "0" && lower != "false" && lower != "off";
}

// Later values override earlier ones, field by field.
NoteNumbering merged(NoteNumbering base, const NoteNumbering& over) {
  if (over.format) base.format = over.format;
  if (over.start) base.start = over.start;
  if (over.restart) base.restart = over.restart;
  return base;
}

}  // namespace

// Requiring an empty type keeps a separator from being returned even when its id matches.
const Note* NoteStories::find(std::string_view id) const {
  for (const Note& note : notes)
    if (note.id == id && note.type.empty()) return &note;
  return nullptr;
}

const Note* NoteStories::of_type(std::string_view type) const {
  for (const Note& note : notes)
    if (note.type == type) return &note;
  return nullptr;
}

Result<NoteStories> read_notes(std::string_view xml, const StyleSheet& sheet, std::string part, bool endnotes) {
  NoteStories out;
  out.part_name = part;
  out.endnotes = endnotes;
  // Where each note starts among the story's elements.
  struct Start {
    // Index into the story's elements: the count already read when the note's start tag was met.
    std::size_t element;
    std::string id, type;
  };
  std::vector<Start> starts;
  const std::string_view note_name = endnotes ? "endnote" : "footnote";
  auto story = read_story(xml, sheet, part, IndexSpace::notes(endnotes), [&](const XmlToken& t, std::size_t read) {
    if (t.is_element_start() && t.depth == 1 && local_name(t.name) == note_name)
      starts.push_back({read, attribute_value(t, "id").value_or(""), attribute_value(t, "type").value_or("")});
  });
  if (!story) return story.take_error();
  // A note runs up to the start of the next one, the last to the end of the story. With starts at
  // 0, 2 and 2 among 5 elements, the notes get 2, 0 and 3 elements.
  for (std::size_t i = 0; i < starts.size(); ++i) {
    Note note;
    note.id = std::move(starts[i].id);
    note.type = std::move(starts[i].type);
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1].element : story->elements.size();
    for (std::size_t k = starts[i].element; k < end; ++k) note.elements.push_back(std::move(story->elements[k]));
    out.notes.push_back(std::move(note));
  }
  return out;
}

std::optional<std::string> related_document_part(const Package& package, std::string_view type) {
  const auto rels = package.part_text_lenient(package.document_relationships_part());
  if (!rels) return std::nullopt;
  const auto target = relationship_target_of_kind(*rels, type);
  if (!target) return std::nullopt;
  return part_for_target(package, package.document_part(), *target);
}

DocumentSettings read_document_settings(const Package& package) {
  DocumentSettings settings;
  const std::string part = related_document_part(package, "settings").value_or(std::string(kSettingsPart));
  const auto text = package.part_text_lenient(part);
  if (!text) {
    settings.paragraph_spacing_adds = true;
    return settings;
  }
  XmlReader reader(*text);
  while (true) {
    auto token = reader.next();
    // A read error ends the loop just as the end of the text does, keeping the settings found so
    // far.
    if (!token || *token == nullptr) break;
    const XmlToken& t = **token;
    if (!t.is_element_start() || t.depth < 1 || t.depth > 2) continue;
    const std::string_view name = local_name(t.name);
    if (t.depth == 2) {
      if (name == "doNotUseHTMLParagraphAutoSpacing") settings.paragraph_spacing_adds = on(t);
      if (name == "splitPgBreakAndParaMark") settings.split_page_break_mark = on(t);
      continue;
    }
    if (name == "evenAndOddHeaders") settings.even_and_odd_headers = on(t);
    // A grid below a point would only make tabs crawl.
    if (name == "defaultTabStop")
      if (auto twips = number_attribute(t, "val"); twips && *twips >= 20.0) settings.default_tab_stop = *twips / 15.0;
    // The same reader is handed on to take in the element's children, so this needs an element
    // with a separate start tag.
    if ((name == "footnotePr" || name == "endnotePr") && t.kind == XmlTokenKind::start_element)
      read_note_numbering(reader, t.depth, name == "footnotePr" ? settings.footnotes : settings.endnotes);
  }
  return settings;
}

std::string note_number_text(std::uint32_t n, std::string_view format) {
  if (format == "chicago") {
    static constexpr std::string_view kSymbols[] = {"*", "\u2020", "\u2021", "\u00A7"};
    std::string out;
    // The four symbols are repeated once more on each round: 1 gives one asterisk, 5 gives two, 6
    // two daggers. Sixteen repeats is the cap, so 65 looks like 61.
    const std::uint32_t repeats = std::min<std::uint32_t>((n + 3) / 4, 16);
    for (std::uint32_t i = 0; i < repeats; ++i) out += kSymbols[(n - 1) % 4];
    return out;
  }
  if (format == "none") return std::string();
  return format_list_number(n, format);
}

void number_note_marks(const std::vector<ParagraphInfo*>& paragraphs, const DocumentSettings& settings,
                       const std::vector<std::pair<NoteNumbering, NoteNumbering>>& sections) {
  struct Counter {
    NoteNumbering numbering;
    std::uint32_t next = 1;
  };
  Counter counters[2];
  std::size_t section = 0;
  // Merges the numbering for the current section; past the end of the list the settings stand
  // alone. A counter without eachSect runs on across the break, even if its format changes, and a
  // later section's start value is then ignored.
  const auto begin_section = [&](bool first) {
    const auto* own = section < sections.size() ? &sections[section] : nullptr;
    for (int kind = 0; kind < 2; ++kind) {
      const NoteNumbering& base = kind == 0 ? settings.footnotes : settings.endnotes;
      Counter& counter = counters[kind];
      counter.numbering = own != nullptr ? merged(base, kind == 0 ? own->first : own->second) : base;
      if (first || counter.numbering.restart.value_or("continuous") == "eachSect")
        counter.next = counter.numbering.start.value_or(1);
    }
  };
  begin_section(true);
  for (ParagraphInfo* paragraph : paragraphs) {
    for (NoteMark& mark : paragraph->note_marks) {
      // These marks use up no number, so the next ordinary mark follows on without a gap.
      if (mark.own || mark.custom) continue;
      Counter& counter = counters[mark.endnote ? 1 : 0];
      const std::string default_format = mark.endnote ? "lowerRoman" : "decimal";
      mark.text = note_number_text(counter.next++, counter.numbering.format.value_or(default_format));
    }
    // Done after the paragraph's own marks, because the paragraph that ends a section still
    // belongs to it. With start 3 and eachSect, two marks up to here get 3 and 4, and the next
    // gets 3 again.
    if (paragraph->ends_section) {
      ++section;
      begin_section(false);
    }
  }
}

}  // namespace docx

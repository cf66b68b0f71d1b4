// Stories (body, header, footer) and the body model with its text-box numbering.
#include <algorithm>

#include "model/document_reader.h"
#include "model/notes.h"
#include "model/paragraph_walk.h"
#include "model/section_properties.h"
#include "model/section_text.h"
#include "model/table_reader.h"
#include "package/xml.h"

namespace docx {
namespace {

// The type of every sectPr of the text outside a sectPrChange, in order.
std::vector<std::string> section_types(std::string_view xml) {
  std::vector<std::string> types;
  XmlReader reader(xml);
  DepthMark change_depth, section_depth;
  while (true) {
    auto token = reader.next();
    if (!token || *token == nullptr) break;
    const XmlToken& t = **token;
    const std::string_view name = local_name(t.name);
    if (t.kind == XmlTokenKind::end_element) {
      if (change_depth && t.depth == *change_depth) change_depth.reset();
      if (section_depth && t.depth == *section_depth) section_depth.reset();
      continue;
    }
    if (!t.is_element_start() || change_depth) continue;
    if (name == "sectPrChange") {
      if (t.kind == XmlTokenKind::start_element) change_depth = t.depth;
    } else if (name == "sectPr") {
      types.emplace_back("nextPage");
      if (t.kind == XmlTokenKind::start_element) section_depth = t.depth;
    } else if (name == "type" && section_depth && t.depth == *section_depth + 1) {
      types.back() = attribute_value(t, "val").value_or("nextPage");
    }
  }
  return types;
}

std::vector<ParagraphInfo*> paragraphs_by_index(std::vector<BodyElement>& elements) {
  std::vector<ParagraphInfo*> paragraphs;
  for_each_story_paragraph(elements, [&](ParagraphInfo& paragraph) { paragraphs.push_back(&paragraph); });
  const auto by_index = [](const ParagraphInfo* a, const ParagraphInfo* b) { return a->index < b->index; };
  // Document order is index order already, save for oddly nested tables.
  if (!std::is_sorted(paragraphs.begin(), paragraphs.end(), by_index)) {
    std::stable_sort(paragraphs.begin(), paragraphs.end(), by_index);
  }
  return paragraphs;
}

void mark_section_breaks(std::string_view xml, std::vector<BodyElement>& elements) {
  const std::vector<std::string> types = section_types(xml);
  std::size_t k = 0;
  for (ParagraphInfo* paragraph : paragraphs_by_index(elements)) {
    if (!paragraph->ends_section) continue;
    const std::string& next_type = k + 1 < types.size() ? types[k + 1] : std::string("nextPage");
    paragraph->section_break_after = next_type != "continuous" && next_type != "nextColumn";
    ++k;
  }
}

// Numbers the reference marks, when there are any, as the settings and sections say.
void number_body_note_marks(const Package& package, std::string_view xml, const std::vector<ParagraphInfo*>& body) {
  const bool any = std::any_of(body.begin(), body.end(), [](const ParagraphInfo* p) { return !p->note_marks.empty(); });
  if (!any) return;
  std::vector<std::pair<NoteNumbering, NoteNumbering>> sections;
  for (const TextSpan& span : section_property_spans(xml)) {
    SectionProperties properties = read_section_properties(xml.substr(span.begin, span.end - span.begin));
    sections.emplace_back(std::move(properties.footnotes), std::move(properties.endnotes));
  }
  number_note_marks(body, read_document_settings(package), sections);
}

// Reads elements from the enumerator to the end of its story (or of its run); an XML error
// ends the story there and is kept in `failure`.
void read_elements(ParagraphEnumerator& enumerator, const StyleSheet& sheet, ListCounters& counters,
                   std::uint32_t tables_before, std::uint32_t first_index, Story& story, std::optional<Error>& failure,
                   const StoryTokenVisitor& visit) {
  std::uint32_t table_index = tables_before;
  std::shared_ptr<const ListCounters> kept;
  const auto note_start = [&](const XmlToken& t, std::uint32_t paragraphs_before) {
    if (!kept || kept->changes != counters.changes) kept = std::make_shared<const ListCounters>(counters);
    story.starts.push_back(ElementStart{t.depth, paragraphs_before, table_index, kept});
  };
  while (true) {
    auto token = enumerator.next();
    if (!token) {
      failure = token.take_error();
      break;
    }
    if (*token == nullptr) break;
    const XmlToken& t = **token;
    if (const auto index = enumerator.paragraph_index()) {
      note_start(t, *index - first_index);
      const std::size_t begin = t.begin;
      const bool opens = t.kind == XmlTokenKind::start_element;
      ParagraphInfo paragraph = opens ? read_paragraph(enumerator, sheet, *index, counters)
                                      : resolve_paragraph(sheet, RawParagraph{}, *index, counters);
      paragraph.source = {begin, opens ? paragraph.source.end : t.end};
      story.elements.emplace_back(std::move(paragraph));
    } else if (t.is_element_start() && local_name(t.name) == "tbl") {
      note_start(t, enumerator.paragraph_count());
      story.elements.emplace_back(read_table(enumerator, t, sheet, counters, table_index++));
    } else if (visit) {
      visit(t, story.elements.size());
    }
  }
  story.counters_after =
      kept && kept->changes == counters.changes ? kept : std::make_shared<const ListCounters>(counters);
}

}  // namespace

Result<Story> read_story(std::string_view xml, const StyleSheet& sheet, std::string part, IndexSpace space,
                         const StoryTokenVisitor& visit) {
  Story story;
  ParagraphEnumerator enumerator(xml, std::move(part), space);
  ListCounters counters;
  std::optional<Error> failure;
  read_elements(enumerator, sheet, counters, 0, space.first, story, failure, visit);
  if (enumerator.overflowed()) return make_error(too_many_paragraphs_message(enumerator.part(), space.capacity));
  story.complete = !failure;
  mark_section_breaks(xml, story.elements);
  story.locations = enumerator.take_locations();
  return story;
}

Result<Story> read_story_run(std::string_view xml, std::size_t begin, std::size_t end, const ElementStart& start,
                             const std::string& part, const StyleSheet& sheet) {
  Story story;
  const IndexSpace space = IndexSpace::body();
  ParagraphEnumerator enumerator(xml, begin, end, start.depth, part, space,
                                 start.paragraphs_before);
  ListCounters counters = start.counters ? *start.counters : ListCounters{};
  std::optional<Error> failure;
  read_elements(enumerator, sheet, counters, start.tables_before, space.first, story, failure, {});
  if (enumerator.overflowed()) return make_error(too_many_paragraphs_message(enumerator.part(), space.capacity));
  if (failure) return std::move(*failure);
  story.locations = enumerator.take_locations();
  return story;
}

const ParagraphInfo* DocumentModel::find_paragraph(std::uint32_t index) const {
  const auto& list = index >= TEXT_BOX_PARAGRAPH_BASE ? text_box_paragraphs : paragraphs;
  const auto found = std::lower_bound(list.begin(), list.end(), index,
                                      [](const ParagraphInfo* p, std::uint32_t i) { return p->index < i; });
  return found != list.end() && (*found)->index == index ? *found : nullptr;
}

const ParagraphLocation* DocumentModel::find_location(std::uint32_t index) const {
  // Ascending: body and cells in enumeration order, then text boxes from their base.
  const auto found = std::lower_bound(locations.begin(), locations.end(), index,
                                      [](const ParagraphLocation& l, std::uint32_t i) { return l.index < i; });
  return found != locations.end() && found->index == index ? &*found : nullptr;
}

Status finish_document_model(DocumentModel& model, const std::string& part) {
  // Text boxes of DrawingML pictures, walked by paragraph index, take the next indices.
  std::uint32_t next = 0;
  for (ParagraphInfo* paragraph : paragraphs_by_index(model.elements)) {
    for (ImageRef& image : paragraph->images) {
      if (image.vml || !image.text_box) continue;
      for (ParagraphInfo& inner : image.text_box->paragraphs) {
        if (next >= kBodyParagraphCapacity) {
          return make_error(too_many_paragraphs_message(part, kBodyParagraphCapacity));
        }
        inner.index = TEXT_BOX_PARAGRAPH_BASE + next++;
        model.locations.push_back({inner.index, part, inner.source, false});
      }
    }
  }
  list_paragraphs(model);
  return Ok{};
}

void list_paragraphs(DocumentModel& model) {
  const std::vector<ParagraphInfo*> body = paragraphs_by_index(model.elements);
  model.text_box_paragraphs.clear();
  for (ParagraphInfo* paragraph : body) {
    for (ImageRef& image : paragraph->images) {
      if (image.vml || !image.text_box) continue;
      for (ParagraphInfo& inner : image.text_box->paragraphs) model.text_box_paragraphs.push_back(&inner);
    }
  }
  model.paragraphs.assign(body.begin(), body.end());
}

Result<DocumentModel> read_document_model(const Package& package, const StyleSheet& sheet) {
  auto text = package.part_text(package.document_part());
  if (!text) return text.take_error();
  auto story = read_story(*text, sheet, package.document_part());
  if (!story) return story.take_error();

  DocumentModel model;
  model.elements = std::move(story->elements);
  model.locations = std::move(story->locations);
  model.starts = std::move(story->starts);
  model.counters_after = std::move(story->counters_after);
  model.complete = story->complete;
  number_body_note_marks(package, *text, paragraphs_by_index(model.elements));
  if (Status done = finish_document_model(model, package.document_part()); !done) return done.take_error();
  return model;
}

Result<std::vector<ParagraphInfo>> document_paragraphs(const Package& package, const StyleSheet& sheet) {
  auto text = package.part_text(package.document_part());
  if (!text) return text.take_error();
  auto story = read_story(*text, sheet, package.document_part());
  if (!story) return story.take_error();
  std::vector<ParagraphInfo> paragraphs;
  for (BodyElement& element : story->elements) {
    if (auto* paragraph = std::get_if<ParagraphInfo>(&element)) paragraphs.push_back(std::move(*paragraph));
  }
  return paragraphs;
}

}  // namespace docx

// The body model after an edit, from the model before it: an edit rewrites a few elements'
// XML, so only the elements around the bytes that changed are read again; the others move
// over, those after the change renumbered and their byte ranges moved.
#include <algorithm>

#include "model/document_reader.h"
#include "model/text_diff.h"

namespace docx {
namespace {

ByteRange source_of(const BodyElement& element) {
  if (const auto* paragraph = std::get_if<ParagraphInfo>(&element)) return paragraph->source;
  return std::get<TableInfo>(element).source;
}

// Every paragraph of a body element (a paragraph, or a table's cell paragraphs).
template <typename Element, typename Visit>
void for_each_paragraph(Element& element, const Visit& visit) {
  if (auto* paragraph = std::get_if<ParagraphInfo>(&element)) {
    visit(*paragraph);
    return;
  }
  for (auto& row : std::get<TableInfo>(element).rich_rows)
    for (auto& cell : row.cells)
      for (auto& paragraph : cell.paragraphs) visit(paragraph);
}

// Text boxes and note references are numbered across the whole story.
bool numbered_across(const BodyElement& element) {
  bool found = false;
  for_each_paragraph(element, [&](const ParagraphInfo& paragraph) {
    found = found || !paragraph.note_marks.empty();
    for (const ImageRef& image : paragraph.images) found = found || image.text_box.has_value();
  });
  return found;
}

void move_range(ByteRange& range, std::int64_t bytes) {
  range.begin = static_cast<std::size_t>(static_cast<std::int64_t>(range.begin) + bytes);
  range.end = static_cast<std::size_t>(static_cast<std::int64_t>(range.end) + bytes);
}

// An element after the change: its paragraphs and table renumbered, its XML moved.
void shift_element(BodyElement& element, const ElementChange& change) {
  if (auto* table = std::get_if<TableInfo>(&element)) {
    table->index = static_cast<std::uint32_t>(table->index + change.table_shift);
    move_range(table->source, change.byte_shift);
  }
  for_each_paragraph(element, [&](ParagraphInfo& paragraph) {
    paragraph.index = static_cast<std::uint32_t>(paragraph.index + change.paragraph_shift);
    move_range(paragraph.source, change.byte_shift);
    for (ImageRef& image : paragraph.images) {
      if (!image.text_box) continue;
      for (ParagraphInfo& inner : image.text_box->paragraphs) move_range(inner.source, change.byte_shift);
    }
  });
}

}  // namespace

std::optional<DocumentModel> update_document_model(DocumentModel& old, bool take, std::string_view old_text,
                                                   std::string_view text, const std::string& part,
                                                   const StyleSheet& sheet, ElementChange& change) {
  const std::size_t count = old.elements.size();
  if (!old.complete || count == 0 || old.starts.size() != count || !old.counters_after) return std::nullopt;

  const TextDiff diff = text_diff(old_text, text);
  const std::size_t same_before = diff.same_before;
  const std::size_t changed_end = diff.old_end(old_text.size());

  // The elements around them: from the last that begins at or before the first changed byte
  // to the first that ends at or after the last one.
  const auto after_start = std::upper_bound(old.elements.begin(), old.elements.end(), same_before,
                                            [](std::size_t at, const BodyElement& e) { return at < source_of(e).begin; });
  if (after_start == old.elements.begin()) return std::nullopt;
  const auto first = static_cast<std::size_t>(after_start - old.elements.begin()) - 1;
  const auto ends_after = std::lower_bound(old.elements.begin() + static_cast<std::ptrdiff_t>(first), old.elements.end(),
                                           changed_end,
                                           [](const BodyElement& e, std::size_t at) { return source_of(e).end < at; });
  if (ends_after == old.elements.end()) return std::nullopt;
  const auto old_end = static_cast<std::size_t>(ends_after - old.elements.begin()) + 1;

  const std::size_t begin = source_of(old.elements[first]).begin;
  const std::size_t old_run_end = source_of(old.elements[old_end - 1]).end;
  const auto byte_shift = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(old_text.size());
  const auto run_end = static_cast<std::size_t>(static_cast<std::int64_t>(old_run_end) + byte_shift);
  // Section breaks, text-box numbers and note numbers depend on the whole story.
  const std::string_view old_run = old_text.substr(begin, old_run_end - begin);
  const std::string_view new_run = text.substr(begin, run_end - begin);
  if (old_run.find("sectPr") != std::string_view::npos || new_run.find("sectPr") != std::string_view::npos) {
    return std::nullopt;
  }
  for (std::size_t i = first; i < old_end; ++i) {
    if (numbered_across(old.elements[i])) return std::nullopt;
  }

  auto run = read_story_run(text, begin, run_end, old.starts[first], part, sheet);
  if (!run) return std::nullopt;
  if (std::any_of(run->elements.begin(), run->elements.end(), numbered_across)) return std::nullopt;
  // The elements after the run are counted on from the same list counters.
  const ListCounters& counters_next = old_end < count ? *old.starts[old_end].counters : *old.counters_after;
  if (!run->counters_after->same_state(counters_next)) return std::nullopt;

  const std::uint32_t paragraphs_after = old_end < count ? old.starts[old_end].paragraphs_before
                                                         : static_cast<std::uint32_t>(old.paragraphs.size());
  const std::uint32_t tables_after = old_end < count ? old.starts[old_end].tables_before
                                                     : old.starts.back().tables_before +
                                                           (std::holds_alternative<TableInfo>(old.elements.back()) ? 1 : 0);
  const std::uint32_t run_tables = static_cast<std::uint32_t>(std::count_if(
      run->elements.begin(), run->elements.end(), [](const BodyElement& e) { return std::holds_alternative<TableInfo>(e); }));
  change = ElementChange{first,
                         old_end,
                         first + run->elements.size(),
                         static_cast<std::int64_t>(run->locations.size()) -
                             (static_cast<std::int64_t>(paragraphs_after) - old.starts[first].paragraphs_before),
                         0,
                         static_cast<std::int64_t>(run_tables) -
                             (static_cast<std::int64_t>(tables_after) - old.starts[first].tables_before),
                         byte_shift};

  DocumentModel model;
  model.complete = true;
  model.counters_after = old.counters_after;
  model.elements.reserve(count - (old_end - first) + run->elements.size());
  model.starts.reserve(model.elements.capacity());
  const auto carry = [&](std::size_t i, bool after) {
    BodyElement element = take ? std::move(old.elements[i]) : old.elements[i];
    ElementStart start = old.starts[i];
    if (after) {
      shift_element(element, change);
      start.paragraphs_before = static_cast<std::uint32_t>(start.paragraphs_before + change.paragraph_shift);
      start.tables_before = static_cast<std::uint32_t>(start.tables_before + change.table_shift);
    }
    model.elements.push_back(std::move(element));
    model.starts.push_back(std::move(start));
  };
  for (std::size_t i = 0; i < first; ++i) carry(i, false);
  for (std::size_t i = 0; i < run->elements.size(); ++i) {
    model.elements.push_back(std::move(run->elements[i]));
    model.starts.push_back(std::move(run->starts[i]));
  }
  for (std::size_t i = old_end; i < count; ++i) carry(i, true);

  // Body locations in index order: before the run, the run's, then the later ones moved.
  const std::uint32_t run_first = old.starts[first].paragraphs_before;
  model.locations.reserve(old.locations.size() + run->locations.size());
  const auto carry_location = [&](ParagraphLocation& location) {
    model.locations.push_back(take ? std::move(location) : location);
  };
  for (ParagraphLocation& location : old.locations) {
    if (location.index >= run_first) break;
    carry_location(location);
  }
  for (ParagraphLocation& location : run->locations) model.locations.push_back(std::move(location));
  for (ParagraphLocation& location : old.locations) {
    if (location.index < paragraphs_after || location.index >= TEXT_BOX_PARAGRAPH_BASE) continue;
    carry_location(location);
    model.locations.back().index = static_cast<std::uint32_t>(model.locations.back().index + change.paragraph_shift);
    move_range(model.locations.back().range, byte_shift);
  }
  if (Status done = finish_document_model(model, part); !done) return std::nullopt;
  return model;
}

}  // namespace docx

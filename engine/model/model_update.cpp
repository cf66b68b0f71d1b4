// The body model after an edit, from the model before it: an edit rewrites a few elements'
// XML, so only the elements around the bytes that changed are read again; the others stay
// where they are, those after the change renumbered and their byte ranges moved.
#include <algorithm>

#include "model/document_reader.h"
#include "package/text_diff.h"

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

// The range [from, to) of a list sorted by paragraph index that holds indices [first, end).
template <typename List, typename Index>
std::pair<std::size_t, std::size_t> index_range(const List& list, std::uint32_t first, std::uint32_t end, const Index& index) {
  const auto below = [&](const auto& entry, std::uint32_t i) { return index(entry) < i; };
  const auto from = std::lower_bound(list.begin(), list.end(), first, below);
  const auto to = std::lower_bound(from, list.end(), end, below);
  return {static_cast<std::size_t>(from - list.begin()), static_cast<std::size_t>(to - list.begin())};
}

// Puts `with` in place of list[from, to), moving as few entries as it can.
template <typename T>
void replace_span(std::vector<T>& list, std::size_t from, std::size_t to, std::vector<T>&& with) {
  const std::size_t common = std::min(to - from, with.size());
  std::move(with.begin(), with.begin() + static_cast<std::ptrdiff_t>(common), list.begin() + static_cast<std::ptrdiff_t>(from));
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(from + common);
  if (with.size() > common) {
    list.insert(at, std::make_move_iterator(with.begin() + static_cast<std::ptrdiff_t>(common)), std::make_move_iterator(with.end()));
  } else {
    list.erase(at, list.begin() + static_cast<std::ptrdiff_t>(to));
  }
}

}  // namespace

DocumentModel copy_document_model(const DocumentModel& model) {
  DocumentModel copy;
  copy.elements = model.elements;
  copy.locations = model.locations;
  copy.starts = model.starts;
  copy.counters_after = model.counters_after;
  copy.complete = model.complete;
  list_paragraphs(copy);
  return copy;
}

bool update_document_model(DocumentModel& model, std::string_view old_text, std::string_view text,
                           const TextDiff& diff, const std::string& part, const StyleSheet& sheet,
                           ElementChange& change) {
  const std::size_t count = model.elements.size();
  if (!model.complete || count == 0 || model.starts.size() != count || !model.counters_after) return false;
  std::vector<BodyElement>& elements = model.elements;
  const std::size_t same_before = diff.same_before;
  const std::size_t changed_end = diff.old_end(old_text.size());

  // The elements around them: from the last that begins at or before the first changed byte
  // to the first that ends at or after the last one.
  const auto after_start = std::upper_bound(elements.begin(), elements.end(), same_before,
                                            [](std::size_t at, const BodyElement& e) { return at < source_of(e).begin; });
  if (after_start == elements.begin()) return false;
  const auto first = static_cast<std::size_t>(after_start - elements.begin()) - 1;
  const auto ends_after = std::lower_bound(elements.begin() + static_cast<std::ptrdiff_t>(first), elements.end(),
                                           changed_end,
                                           [](const BodyElement& e, std::size_t at) { return source_of(e).end < at; });
  if (ends_after == elements.end()) return false;
  const auto old_end = static_cast<std::size_t>(ends_after - elements.begin()) + 1;

  const std::size_t begin = source_of(elements[first]).begin;
  const std::size_t old_run_end = source_of(elements[old_end - 1]).end;
  const auto byte_shift = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(old_text.size());
  const auto run_end = static_cast<std::size_t>(static_cast<std::int64_t>(old_run_end) + byte_shift);
  // Section breaks, text-box numbers and note numbers depend on the whole story.
  const std::string_view old_run = old_text.substr(begin, old_run_end - begin);
  const std::string_view new_run = text.substr(begin, run_end - begin);
  if (old_run.find("sectPr") != std::string_view::npos || new_run.find("sectPr") != std::string_view::npos) {
    return false;
  }
  for (std::size_t i = first; i < old_end; ++i) {
    if (numbered_across(elements[i])) return false;
  }

  auto run = read_story_run(text, begin, run_end, model.starts[first], part, sheet);
  if (!run) return false;
  if (std::any_of(run->elements.begin(), run->elements.end(), numbered_across)) return false;
  // The elements after the run are counted on from the same list counters.
  const ListCounters& counters_next = old_end < count ? *model.starts[old_end].counters : *model.counters_after;
  if (!run->counters_after->same_state(counters_next)) return false;

  const std::uint32_t run_first = model.starts[first].paragraphs_before;
  const std::uint32_t paragraphs_after = old_end < count ? model.starts[old_end].paragraphs_before
                                                         : static_cast<std::uint32_t>(model.paragraphs.size());
  const std::uint32_t tables_after = old_end < count ? model.starts[old_end].tables_before
                                                     : model.starts.back().tables_before +
                                                           (std::holds_alternative<TableInfo>(elements.back()) ? 1 : 0);
  const std::uint32_t run_tables = static_cast<std::uint32_t>(std::count_if(
      run->elements.begin(), run->elements.end(), [](const BodyElement& e) { return std::holds_alternative<TableInfo>(e); }));
  change = ElementChange{first,
                         old_end,
                         first + run->elements.size(),
                         static_cast<std::int64_t>(run->locations.size()) -
                             (static_cast<std::int64_t>(paragraphs_after) - run_first),
                         0,
                         static_cast<std::int64_t>(run_tables) - (static_cast<std::int64_t>(tables_after) - model.starts[first].tables_before),
                         byte_shift};

  // Where the run's paragraphs and body locations stand in the lists, before anything moves.
  const auto [listed_from, listed_to] =
      index_range(model.paragraphs, run_first, paragraphs_after, [](const ParagraphInfo* p) { return p->index; });
  const auto [located_from, located_to] =
      index_range(model.locations, run_first, paragraphs_after, [](const ParagraphLocation& l) { return l.index; });

  const BodyElement* storage = elements.data();
  const std::size_t run_size = run->elements.size();
  replace_span(elements, first, old_end, std::move(run->elements));
  replace_span(model.starts, first, old_end, std::move(run->starts));
  const std::size_t new_end = first + run_size;
  if (change.renumbers() || byte_shift != 0) {
    for (std::size_t i = new_end; i < elements.size(); ++i) {
      shift_element(elements[i], change);
      ElementStart& start = model.starts[i];
      start.paragraphs_before = static_cast<std::uint32_t>(start.paragraphs_before + change.paragraph_shift);
      start.tables_before = static_cast<std::uint32_t>(start.tables_before + change.table_shift);
    }
  }

  // Body locations in index order: the run's in place of the old ones, the later ones moved;
  // text-box locations of the elements after the run moved with their bytes.
  const std::size_t run_locations = run->locations.size();
  replace_span(model.locations, located_from, located_to, std::move(run->locations));
  for (std::size_t i = located_from + run_locations; i < model.locations.size(); ++i) {
    ParagraphLocation& location = model.locations[i];
    if (location.index < TEXT_BOX_PARAGRAPH_BASE) {
      location.index = static_cast<std::uint32_t>(location.index + change.paragraph_shift);
      move_range(location.range, byte_shift);
    } else if (location.range.begin >= old_run_end) {
      move_range(location.range, byte_shift);
    }
  }

  if (elements.data() != storage || run_size != old_end - first) {
    list_paragraphs(model);  // the elements after the run moved
  } else {
    std::vector<const ParagraphInfo*> listed;
    for (std::size_t i = first; i < new_end; ++i) {
      for_each_paragraph(elements[i], [&](const ParagraphInfo& paragraph) { listed.push_back(&paragraph); });
    }
    std::stable_sort(listed.begin(), listed.end(), [](const ParagraphInfo* a, const ParagraphInfo* b) { return a->index < b->index; });
    replace_span(model.paragraphs, listed_from, listed_to, std::move(listed));
  }
  return true;
}

}  // namespace docx

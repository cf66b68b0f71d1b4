// The read-only session queries: plain text, statistics, elements, paragraphs, tables,
// header and footer paragraphs and the picture list.
#include <set>

#include "json/text_words.h"
#include "model/document_reader.h"
#include "model/paragraph_walk.h"
#include "session/docx_session.h"

namespace docx {
namespace {

// The body elements of the document part read afresh, not from the cache.
Result<std::vector<BodyElement>> read_body_afresh(const Package& package, const StyleSheet& sheet) {
  // A part that can't be read and text that can't be parsed both end here as the caller's error.
  // On success the elements are moved out of the local story, so the caller owns the list.
  auto text = package.part_text(package.document_part());
  if (!text) return text.take_error();
  auto story = read_story(*text, sheet, package.document_part());
  if (!story) return story.take_error();
  return std::move(story->elements);
}

template <typename Items, typename Write>
std::string json_list(const Items& items, Write write) {
  json::JsonWriter out;
  out.begin_array();
  for (const auto& item : items) write(out, item);
  out.end_array();
  return out.take();
}

}  // namespace

// Joins the body's blocks with a blank line between them. A paragraph or row that trims to nothing
// is dropped before a separator is added, so the blocks "A", "" and "B" give A, one blank line,
// then B.
Result<std::string> DocxSession::raw_text() {
  auto body = read_body_afresh(package_, model_.style_sheet());
  if (!body) return body.take_error();
  std::string out;
  auto add = [&](std::string_view piece) {
    if (piece.empty()) return;
    if (!out.empty()) out += "\n\n";
    out += piece;
  };
  for (const BodyElement& element : *body) {
    if (const auto* p = std::get_if<ParagraphInfo>(&element)) {
      add(json::trim_spaces(p->text));
      continue;
    }
    // Each row is a block of its own, so the assistant reads rows as it reads paragraphs.
    for (const auto& row : std::get<TableInfo>(element).rows) {
      std::string line;
      // Cells A, B and C give "A | B | C". A row of two empty cells keeps its bar after trimming,
      // so it still counts as a block.
      for (std::size_t i = 0; i < row.size(); ++i) line += (i > 0 ? " | " : "") + row[i];
      add(json::trim_spaces(line));
    }
  }
  return out;
}

Result<std::string> DocxSession::stats_json() {
  auto model = model_.read_document(package_);
  if (!model) return model.take_error();
  auto info = model_.read_document_info(package_);
  if (!info) return info.take_error();
  return json::document_stats_json((*model)->elements, package_, **info);
}

Result<std::string> DocxSession::document_elements_json() {
  auto model = model_.read_document(package_);
  if (!model) return model.take_error();
  json::JsonWriter out;
  json::write_elements(out, (*model)->elements);
  return out.take();
}

Result<std::string> DocxSession::paragraphs_json() {
  auto paragraphs = document_paragraphs(package_, model_.style_sheet());
  if (!paragraphs) return paragraphs.take_error();
  return json_list(*paragraphs, json::write_paragraph);
}

// Takes the tables that are elements of the body itself, in document order; a body without any
// gives an empty array.
Result<std::string> DocxSession::tables_json() {
  auto body = read_body_afresh(package_, model_.style_sheet());
  if (!body) return body.take_error();
  json::JsonWriter out;
  out.begin_array();
  for (const BodyElement& element : *body) {
    if (const auto* table = std::get_if<TableInfo>(&element)) json::write_table(out, *table);
  }
  out.end_array();
  return out.take();
}

namespace {

// Writes a paragraph the first time its index turns up. The set spans all the stories, so a header
// reached through default_header and again through stories is listed once, at its first place.
void write_header_footer_paragraphs(json::JsonWriter& out, const DocumentInfo& doc) {
  out.begin_array();
  std::set<std::uint32_t> written;
  auto visit = [&](const ParagraphInfo& p) {
    // The range test comes first, so an index below the base is dropped without entering the set.
    if (p.index < HEADER_FOOTER_PARAGRAPH_BASE || !written.insert(p.index).second) return;
    json::header_footer_paragraph(p).write(out);
  };
  const auto visit_elements = [&](const std::vector<BodyElement>& elements) { for_each_story_paragraph(elements, visit); };
  for (const auto* story : {&doc.default_header, &doc.default_footer, &doc.first_header, &doc.first_footer}) {
    if (story->has_value()) visit_elements((*story)->elements);
  }
  // The other sections' headers and footers, then the footnotes and endnotes: every story
  // the pages show besides the body.
  for (const HeaderFooterStory& story : doc.stories) visit_elements(story.elements);
  for (const auto* notes : {&doc.footnotes, &doc.endnotes}) {
    if (!notes->has_value()) continue;
    for (const Note& note : (*notes)->notes) visit_elements(note.elements);
  }
  out.end_array();
}

}  // namespace

Result<std::string> DocxSession::header_footer_paragraphs_json() {
  auto info = model_.read_document_info(package_);
  if (!info) return info.take_error();
  json::JsonWriter out;
  write_header_footer_paragraphs(out, **info);
  return out.take();
}

// Tells a caller holding an older generation how to patch its list: at first, take out removed
// elements and put the elements array in their place. With first 3, old_end 5 and new_end 6,
// removed is 2 and elements 3, 4 and 5 are written.
Result<std::string> DocxSession::element_changes_json(std::optional<std::uint64_t> since,
                                                      std::optional<std::uint64_t> since_info) {
  auto model = model_.read_document(package_);
  if (!model) return model.take_error();
  auto info = model_.read_document_info(package_);
  if (!info) return info.take_error();
  const std::vector<BodyElement>& elements = (*model)->elements;
  // Unknown: the whole list, as if everything changed.
  const std::optional<ElementChange> known = since ? model_.change_since(*since) : std::nullopt;
  // The fallback starts at 0, removes 0 and runs to the end of the list. Since removed is 0 here
  // too, a caller must look at full to know that its old list is to be replaced, not added to.
  ElementChange change{0, 0, elements.size()};
  if (known) change = *known;
  json::JsonWriter out;
  out.begin_object();
  out.key("generation").unsigned_integer(model_.generation());
  out.key("info_generation").unsigned_integer(model_.info_generation());
  out.key("full").boolean(!known);
  out.key("first").unsigned_integer(change.first);
  out.key("removed").unsigned_integer(change.old_end - change.first);
  out.key("elements").begin_array();
  for (std::size_t i = change.first; i < change.new_end; ++i) json::write_element(out, elements[i]);
  out.end_array();
  out.key("paragraph_shift").integer(change.paragraph_shift);
  out.key("text_box_shift").integer(change.text_box_shift);
  out.key("table_shift").integer(change.table_shift);
  out.key("header_footer");
  // This list has no partial form: it is null when the caller's number equals the current one, and
  // written whole when the number differs or is absent.
  if (since_info && *since_info == model_.info_generation()) {
    out.null();
  } else {
    write_header_footer_paragraphs(out, **info);
  }
  out.end_object();
  return out.take();
}

Result<std::string> DocxSession::image_list_json() {
  auto model = model_.read_document(package_);
  if (!model) return model.take_error();
  json::JsonWriter out;
  out.begin_array();
  // Bounds come from the last layout as it stands; none is run here. Without one, the images are
  // still listed, with no bounds.
  const std::vector<layout::PlacedPicture> placed =
      layout_.last_layout ? layout::placed_pictures(*layout_.last_layout) : std::vector<layout::PlacedPicture>{};
  for (const ParagraphInfo* p : (*model)->paragraphs) {
    for (std::uint32_t i = 0; i < p->images.size(); ++i) {
      std::optional<json::ImageBounds> bounds;
      for (const layout::PlacedPicture& item : placed) {
        // An image is known by its paragraph's index plus its position in that paragraph. If
        // several placed pictures match, the last one's bounds are kept.
        if (item.paragraph == p->index && item.index == i) {
          bounds = json::ImageBounds{item.page, item.x, item.y, item.width, item.height};
        }
      }
      json::image_list_entry(p->images[i], p->index, i, bounds).write(out);
    }
  }
  out.end_array();
  return out.take();
}

}  // namespace docx

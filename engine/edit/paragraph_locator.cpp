#include "edit/paragraph_locator.h"

#include <variant>

#include "model/document_info.h"
#include "model/document_reader.h"
#include "model/notes.h"
#include "model/paragraph_walk.h"
#include "package/xml.h"

namespace docx::edit {
namespace {

const ParagraphInfo* find_in(const std::vector<BodyElement>& elements, std::uint32_t index) {
  const ParagraphInfo* found = nullptr;
  for_each_story_paragraph(elements, [&](const ParagraphInfo& paragraph) {
    if (paragraph.index == index) found = &paragraph;
    return found == nullptr;
  });
  return found;
}

IndexSpace space_of(std::uint32_t index) {
  if (is_note_paragraph(index)) return IndexSpace::notes(index >= ENDNOTE_PARAGRAPH_BASE);
  return IndexSpace::header_footer((index - HEADER_FOOTER_PARAGRAPH_BASE) / HEADER_FOOTER_SLOT_SIZE);
}

}  // namespace

std::string missing_paragraph_message(std::uint32_t index) {
  return "No existe el párrafo " + std::to_string(index) + ".";
}

Result<std::string> part_of_paragraph(const Package& package, std::uint32_t index) {
  if (index < HEADER_FOOTER_PARAGRAPH_BASE) return package.document_part();
  if (is_note_paragraph(index)) {
    auto part = related_document_part(package, index >= ENDNOTE_PARAGRAPH_BASE ? "endnotes" : "footnotes");
    if (!part || !package.has_part(*part)) return make_error(missing_paragraph_message(index));
    return *part;
  }
  const std::uint32_t slot = (index - HEADER_FOOTER_PARAGRAPH_BASE) / HEADER_FOOTER_SLOT_SIZE;
  const std::vector<std::string> parts = header_footer_parts(package);
  if (slot >= parts.size()) return make_error(missing_paragraph_message(index));
  return parts[slot];
}

Result<LocatedParagraph> locate_paragraph(const Package& package, ModelCache& models, std::uint32_t index) {
  LocatedParagraph out;
  if (index < HEADER_FOOTER_PARAGRAPH_BASE) {
    auto model = models.read_document(package);
    if (!model) return model.take_error();
    const ParagraphLocation* location = (*model)->find_location(index);
    const ParagraphInfo* info = (*model)->find_paragraph(index);
    if (location == nullptr || info == nullptr) return make_error(missing_paragraph_message(index));
    auto text = package.part_text(location->part);
    if (!text) return text.take_error();
    out.part = location->part;
    out.bytes = package.part_shared(location->part);
    out.xml = *text;
    out.range = location->range;
    out.info = *info;
    return out;
  }
  auto part = part_of_paragraph(package, index);
  if (!part) return part.take_error();
  auto text = package.part_text(*part);
  if (!text) return text.take_error();
  auto story = read_story(*text, models.style_sheet(), *part, space_of(index));
  if (!story) return story.take_error();
  const ParagraphInfo* info = find_in(story->elements, index);
  for (const ParagraphLocation& location : story->locations) {
    if (location.index != index || info == nullptr) continue;
    out.part = *part;
    out.bytes = package.part_shared(*part);
    out.xml = *text;
    out.range = location.range;
    out.info = *info;
    return out;
  }
  return make_error(missing_paragraph_message(index));
}

Status replace_located(Package& package, const LocatedParagraph& located, std::string_view replacement) {
  auto rewritten = apply_splices(located.xml, {{located.range.begin, located.range.end, std::string(replacement)}});
  if (!rewritten) return rewritten.take_error();
  return package.set_part(located.part, *rewritten);
}

}  // namespace docx::edit

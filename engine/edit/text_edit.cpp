#include "edit/text_edit.h"

#include <algorithm>

#include "edit/paragraph_locator.h"
#include "edit/paragraph_rewrite.h"
#include "edit/unicode_text.h"
#include "edit/xml_children.h"
#include "model/model_types.h"
#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx::edit {
namespace {

using layout::CaretPosition;

// The XML between two paragraphs may be deleted only when it closes everything it opens.
bool is_balanced(std::string_view between) {
  const std::string wrapped = "<x>" + std::string(between) + "</x>";
  XmlReader reader(wrapped);
  std::int64_t depth = 0;
  std::size_t tokens = 0;
  while (true) {
    auto token = reader.next();
    if (!token) {
      // The wrapper's own end tag fails when the fragment closes more than it opens.
      return false;
    }
    if (*token == nullptr) break;
    const XmlToken& t = **token;
    if (tokens++ == 0) continue;  // the wrapper's start
    if (t.kind == XmlTokenKind::start_element) ++depth;
    if (t.kind == XmlTokenKind::end_element) {
      if (--depth < -1) return false;
    }
  }
  return depth == -1;  // the wrapper's end tag
}

struct ParagraphPieces {
  std::string start_tag;
  std::string properties;
  std::string content;
  std::string end_tag;
};

Result<ParagraphPieces> split_pieces(std::string_view element) {
  XmlReader reader(element);
  auto first = reader.next();
  if (!first) return make_error("XML error: " + first.message());
  if (*first == nullptr) return make_error("Párrafo vacío");
  const XmlToken& root = **first;
  if (!root.is_element_start()) return make_error(std::string(kNotAParagraphMessage));
  ParagraphPieces pieces;
  const std::string name(root.name);
  if (root.kind == XmlTokenKind::empty_element) {
    std::string start(element.substr(root.begin, root.end - root.begin));
    start.erase(start.size() - 2);
    pieces.start_tag = start + ">";
    pieces.end_tag = "</" + name + ">";
    return pieces;
  }
  pieces.start_tag = std::string(element.substr(root.begin, root.end - root.begin));
  const std::size_t close = element.rfind("</");
  if (close == std::string_view::npos || close < root.end) return make_error("XML error: paragraph without an end tag");
  pieces.end_tag = std::string(element.substr(close));
  std::string_view inner = element.substr(root.end, close - root.end);
  auto child = reader.next();
  if (child && *child != nullptr && (*child)->is_element_start() && local_name((*child)->name) == "pPr") {
    auto end = element_end(element, (*child)->begin);
    if (!end) return make_error("XML error: " + end.message());
    pieces.properties = std::string(element.substr((*child)->begin, *end - (*child)->begin));
    inner = element.substr(*end, close - *end);
  }
  pieces.content = std::string(inner);
  return pieces;
}

bool holds_object(std::string_view content) {
  const std::string wrapped = "<x>" + std::string(content) + "</x>";
  XmlReader wrapped_reader(wrapped);
  while (true) {
    auto token = wrapped_reader.next();
    if (!token || *token == nullptr) return false;
    const XmlToken& t = **token;
    if (!t.is_element_start()) continue;
    const std::string_view local = local_name(t.name);
    if (local == "drawing" || local == "pict" || local == "object") return true;
  }
}

Status write_part(Package& package, const std::string& part, std::string_view xml, std::size_t begin,
                  std::size_t end, std::string replacement) {
  auto rewritten = apply_splices(xml, {{begin, end, std::move(replacement)}});
  if (!rewritten) return rewritten.take_error();
  return package.set_part(part, *rewritten);
}

Status delete_in_paragraph(Package& package, ModelCache& models, std::uint32_t paragraph, std::uint32_t from,
                           std::uint32_t to) {
  auto located = locate_paragraph(package, models, paragraph);
  if (!located) return located.take_error();
  auto rewritten = rewrite_paragraph(located->element(), located->info, {TextChange::range(from, to, U""), {}, {}});
  if (!rewritten) return rewritten.take_error();
  if (*rewritten == located->element()) return Ok{};
  return replace_located(package, *located, *rewritten);
}

Status delete_across(Package& package, ModelCache& models, CaretPosition first, CaretPosition last) {
  const bool in_notes = is_note_paragraph(first.paragraph) || is_note_paragraph(last.paragraph);
  if (!in_notes && (first.paragraph < TEXT_BOX_PARAGRAPH_BASE) != (last.paragraph < TEXT_BOX_PARAGRAPH_BASE)) {
    return make_error("La selección no puede ir del texto del documento a un cuadro de texto.");
  }
  auto first_part = part_of_paragraph(package, first.paragraph);
  if (!first_part) return first_part.take_error();
  auto last_part = part_of_paragraph(package, last.paragraph);
  if (!last_part) return last_part.take_error();
  if (*first_part != *last_part) {
    if (in_notes) return make_error("La selección no puede ir de una nota a otra parte del documento.");
    return make_error("La selección no puede ir de un encabezado o pie de página a otra parte del documento.");
  }
  const std::string missing = "La selección apunta a párrafos que no existen.";
  auto a = locate_paragraph(package, models, first.paragraph);
  auto b = locate_paragraph(package, models, last.paragraph);
  if (!a || !b || a->part != b->part || a->range.end > b->range.begin) return make_error(missing);
  const std::string_view xml = a->xml;
  if (!is_balanced(std::string_view(xml).substr(a->range.end, b->range.begin - a->range.end))) {
    return make_error(
        "La selección cruza el borde de una tabla o de un control de contenido; no se puede borrar de una vez.");
  }
  auto head = rewrite_paragraph(a->element(), a->info, {TextChange::range(first.offset, UINT32_MAX, U""), {}, {}});
  if (!head) return head.take_error();
  auto tail = rewrite_paragraph(b->element(), b->info, {TextChange::range(0, last.offset, U""), {}, {}});
  if (!tail) return tail.take_error();
  auto head_pieces = split_pieces(*head);
  if (!head_pieces) return head_pieces.take_error();
  auto tail_pieces = split_pieces(*tail);
  if (!tail_pieces) return tail_pieces.take_error();

  const std::u32string head_text = decode_utf8_text(a->info.text);
  const bool head_kept = std::min<std::size_t>(first.offset, head_text.size()) > 0 || holds_object(head_pieces->content);
  ParagraphPieces wrapper = head_kept ? *head_pieces : *tail_pieces;
  // The section break of the last paragraph ends the merged one too.
  if (head_kept && !tail_pieces->properties.empty()) {
    auto tail_properties = PropertyElement::parse(tail_pieces->properties);
    if (!tail_properties) return make_error("XML error: " + tail_properties.message());
    const std::string section = tail_properties->child("sectPr");
    if (!section.empty()) {
      const std::string name = wrapper.start_tag.substr(1, wrapper.start_tag.find_first_of(" \t\r\n/>") - 1);
      auto properties = wrapper.properties.empty()
                            ? Result<PropertyElement>(PropertyElement::make(qualified(prefix_of(name), "pPr")))
                            : PropertyElement::parse(wrapper.properties);
      if (!properties) return make_error("XML error: " + properties.message());
      properties->set("sectPr", section, paragraph_property_order());
      wrapper.properties = properties->str();
    }
  }
  std::string merged = wrapper.start_tag + wrapper.properties + head_pieces->content + tail_pieces->content + wrapper.end_tag;
  return write_part(package, a->part, xml, a->range.begin, b->range.end, std::move(merged));
}

Status split_at(Package& package, ModelCache& models, CaretPosition at) {
  auto located = locate_paragraph(package, models, at.paragraph);
  if (!located) return located.take_error();
  auto split = split_paragraph(located->element(), located->info, at.offset, models.style_sheet());
  if (!split) return split.take_error();
  return replace_located(package, *located, split->first + split->second);
}

Status insert_in_paragraph(Package& package, ModelCache& models, CaretPosition at, const std::u32string& text) {
  auto located = locate_paragraph(package, models, at.paragraph);
  if (!located) return located.take_error();
  auto rewritten = rewrite_paragraph(located->element(), located->info, {TextChange::range(at.offset, at.offset, text), {}, {}});
  if (!rewritten) return rewritten.take_error();
  if (*rewritten == located->element()) return Ok{};
  return replace_located(package, *located, *rewritten);
}

Result<CaretPosition> run_edit(Package& package, ModelCache& models, const TextEdit& edit) {
  CaretPosition start = edit.start, end = edit.end;
  if (std::pair(end.paragraph, end.offset) < std::pair(start.paragraph, start.offset)) std::swap(start, end);
  if (start.paragraph == end.paragraph && start.offset != end.offset) {
    if (Status done = delete_in_paragraph(package, models, start.paragraph, start.offset, end.offset); !done) {
      return done.take_error();
    }
  } else if (start.paragraph != end.paragraph) {
    if (Status done = delete_across(package, models, start, end); !done) return done.take_error();
  }
  // The caret offset counts the characters really there; a paragraph that cannot be found
  // only matters when there is text to insert.
  auto located = locate_paragraph(package, models, start.paragraph);
  if (located) {
    const auto length = static_cast<std::uint32_t>(decode_utf8_text(located->info.text).size());
    start.offset = std::min(start.offset, length);
  } else if (!edit.text.empty()) {
    return located.take_error();
  }
  const std::u32string text = normalize_line_ends(decode_utf8_text(edit.text));
  CaretPosition caret = start;
  std::size_t piece_begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != U'\n') continue;
    std::u32string piece = text.substr(piece_begin, i - piece_begin);
    std::replace(piece.begin(), piece.end(), U'\v', U'\n');
    std::erase_if(piece, [](char32_t c) { return !is_xml_char(c) && c != U'\f'; });
    if (!piece.empty()) {
      if (Status done = insert_in_paragraph(package, models, caret, piece); !done) return done.take_error();
      caret.offset += static_cast<std::uint32_t>(piece.size());
    }
    if (i < text.size()) {
      if (Status done = split_at(package, models, caret); !done) return done.take_error();
      caret = {caret.paragraph + 1, 0};
    }
    piece_begin = i + 1;
  }
  return caret;
}

}  // namespace

TypingStep::Mark TypingStep::mark_of(const Package& package) {
  return {package.edit_revision(), package.aux_revision(), package.history().undo_size(),
          package.history().redo_size()};
}

bool TypingStep::can_join(const Package& package) const {
  return mark_.has_value() && package.history().has_pending() && *mark_ == mark_of(package);
}

void TypingStep::remember(const Package& package) { mark_ = mark_of(package); }

Result<CaretPosition> edit_text(Package& package, ModelCache& models, TypingStep& typing, const TextEdit& edit) {
  const bool join = edit.merge && typing.can_join(package);
  auto call = package.begin_edit(join ? std::nullopt : edit.selection, join);
  auto caret = run_edit(package, models, edit);
  if (!caret) return caret;
  package.set_step_selection_after(layout::caret_position_json(*caret));
  call.succeed();
  typing.remember(package);
  return caret;
}

Result<std::string> edit_text_json(Package& package, ModelCache& models, TypingStep& typing, const TextEdit& edit) {
  auto caret = edit_text(package, models, typing, edit);
  if (!caret) return caret.take_error();
  return layout::caret_position_json(*caret);
}

}  // namespace docx::edit

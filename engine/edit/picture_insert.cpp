/*
 * Inserts a picture given as raw bytes into a paragraph, with its options read from JSON.
 * insert_image parses and checks the request, works out a size that fits between the page margins,
 * then takes one of two paths. An inline picture gets a new paragraph and is appended to it; an
 * anchored one is put at the start of the caret's own paragraph and then positioned by
 * update_picture. Both paths share write_picture, which receives the splice function as a
 * parameter. The edit opened by begin_edit is confirmed by succeed() only after the last write.
 */
#include "edit/picture_insert.h"

#include <algorithm>

#include "edit/image_edits.h"
#include "edit/new_paragraphs.h"
#include "edit/paragraph_locator.h"
#include "edit/picture_data.h"
#include "edit/picture_run.h"
#include "edit/unicode_text.h"
#include "edit/xml_children.h"
#include "json/json_reader.h"
#include "json/json_value.h"
#include "layout/caret.h"
#include "model/document_info.h"
#include "package/xml.h"

namespace docx::edit {
namespace {

// Floor for the usable page area, so that margins that nearly fill the page, or overlap, still
// leave a positive limit: a 200 pixel page with margins of 90 leaves 20, which becomes 48.
constexpr double kMinUsablePixels = 48.0;

// The element with `run` appended to its content (a self-closing paragraph is opened).
Result<std::string> append_to_paragraph(std::string_view element, std::string_view run) {
  XmlReader reader(element);
  auto root = reader.next();
  if (!root || *root == nullptr || !(*root)->is_element_start()) return make_error("El fragmento no es un párrafo.");
  if ((*root)->kind == XmlTokenKind::empty_element) {
    std::string start(element.substr((*root)->begin, (*root)->end - (*root)->begin));
    // Drops the closing "/>" and keeps the attributes: "<w:p/>" becomes "<w:p", then ">", the run
    // and "</w:p>".
    start.erase(start.size() - 2);
    return start + ">" + std::string(run) + "</" + std::string((*root)->name) + ">";
  }
  // The last "</" is the paragraph's own end tag, even when paragraphs are nested inside it in a
  // text box.
  const std::size_t close = element.rfind("</");
  if (close == std::string_view::npos) return make_error("El fragmento no es un párrafo.");
  return std::string(element.substr(0, close)) + std::string(run) + std::string(element.substr(close));
}

// The element with `run` put first in its content, after its properties.
Result<std::string> prepend_to_paragraph(std::string_view element, std::string_view run) {
  XmlReader reader(element);
  auto root = reader.next();
  if (!root || *root == nullptr || !(*root)->is_element_start()) return make_error("El fragmento no es un párrafo.");
  // With no content there is no first or last place, so both functions give the same text.
  if ((*root)->kind == XmlTokenKind::empty_element) return append_to_paragraph(element, run);
  std::size_t at = (*root)->end;
  auto child = reader.next();
  // The properties must stay the first child of a paragraph, so the run goes after them; without
  // them it goes right after the start tag.
  if (child && *child != nullptr && (*child)->is_element_start() && local_name((*child)->name) == "pPr") {
    auto end = element_end(element, (*child)->begin);
    if (!end) return make_error("XML error: " + end.message());
    at = *end;
  }
  std::string out(element);
  out.insert(at, run);
  return out;
}

// The paragraph that holds the picture and the caret to leave behind. They differ for an inline
// picture, whose caret goes to the following paragraph.
struct PlacedPicture {
  std::uint32_t paragraph = 0;
  layout::CaretPosition caret;
};

// Adds the media part and writes the picture run into the paragraph through `place`.
Status write_picture(Package& package, ModelCache& models, std::uint32_t paragraph, Bytes bytes,
                     const PictureInfo& info, const PixelSize& size, std::string_view alt,
                     Result<std::string> (*place)(std::string_view, std::string_view)) {
  auto relationship = package.add_media_part(std::move(bytes), info.kind);
  if (!relationship) return relationship.take_error();
  // Located here and not passed in, because an inline insertion has just added paragraphs and text
  // ranges found before it no longer fit.
  auto located = locate_paragraph(package, models, paragraph);
  if (!located) return located.take_error();
  const std::string run = inline_picture_run(*relationship, next_drawing_id(located->xml), size.width, size.height, alt);
  auto changed = place(located->element(), run);
  if (!changed) return changed.take_error();
  auto rewritten = apply_splices(located->xml, {{located->range.begin, located->range.end, std::move(*changed)}});
  if (!rewritten) return rewritten.take_error();
  // The wp and r prefixes are declared on the "<w:document" tag, which only the main document part
  // has.
  const std::string document =
      located->part == package.document_part() ? with_drawing_namespaces(std::move(*rewritten)) : std::move(*rewritten);
  return package.set_part(located->part, document);
}

// The placement values as a picture update; the size only for validation (the inserted
// picture already has its size).
ImageUpdate placement_of(const NewImage& image, bool with_size) {
  ImageUpdate update;
  if (with_size) {
    update.width = image.width;
    update.height = image.height;
  }
  update.wrap = image.wrap;
  update.wrap_side = image.wrap_side;
  update.h_relative = image.h_relative;
  update.h_align = image.h_align;
  update.h_offset = image.h_offset;
  update.v_relative = image.v_relative;
  update.v_align = image.v_align;
  update.v_offset = image.v_offset;
  update.distance = image.distance;
  return update;
}

}  // namespace

bool NewImage::anchored() const {
  return (wrap && *wrap != "inline") || wrap_side || h_relative || h_offset || h_align || v_relative || v_offset || v_align || distance;
}

Result<NewImage> read_new_image(std::string_view json_text) {
  auto parsed = json::parse(json_text);
  if (!parsed) return deserialization_error(parsed.error());
  auto object = json::read_object(*parsed, "struct NewImage");
  if (!object) return deserialization_error(object.error());
  NewImage image;
  // Each key is paired with the member it fills. A missing key and a JSON null both leave the
  // member empty, and the first value of the wrong type ends the reading with an error.
  for (auto [key, into] : {std::pair<std::string_view, std::optional<double>*>{"width", &image.width},
                           {"height", &image.height}, {"h_offset", &image.h_offset},
                           {"v_offset", &image.v_offset}, {"distance", &image.distance}}) {
    const json::JsonValue* field = parsed->find(key);
    if (field == nullptr || field->is_null()) continue;
    auto value = json::read_f64(*field);
    if (!value) return deserialization_error(value.error());
    *into = *value;
  }
  for (auto [key, into] : {std::pair<std::string_view, std::optional<std::string>*>{"align", &image.align},
                           {"alt", &image.alt}, {"wrap", &image.wrap}, {"wrap_side", &image.wrap_side},
                           {"h_relative", &image.h_relative}, {"h_align", &image.h_align},
                           {"v_relative", &image.v_relative}, {"v_align", &image.v_align}}) {
    const json::JsonValue* field = parsed->find(key);
    if (field == nullptr || field->is_null()) continue;
    auto value = json::read_string(*field);
    if (!value) return deserialization_error(value.error());
    *into = std::move(*value);
  }
  // After this an image with only "inline" is not anchored, while "inline" with a distance still
  // is, but has no wrap and is refused by insert_image.
  if (image.wrap == "inline") image.wrap.reset();  // inline wrapping is no placement
  return image;
}

Result<std::string> insert_image(Package& package, ModelCache& models, std::uint32_t paragraph, std::uint32_t offset,
                                 std::span<const std::uint8_t> picture, std::string_view image_json,
                                 std::optional<std::string> selection) {
  auto image = read_new_image(image_json);
  if (!image) return image.take_error();
  // Opened after the JSON has been read, so a malformed request never starts an edit. The returns
  // below that come before succeed() leave it unconfirmed.
  auto call = package.begin_edit(std::move(selection));
  if (picture.size() > kMaxPictureBytes) return make_error(std::string(kPictureTooLargeMessage));
  const std::optional<PictureInfo> info = sniff_picture(picture);
  if (!info) return make_error("Formato de imagen no soportado: usa PNG, JPEG o GIF.");
  if (is_note_paragraph(paragraph)) return make_error("No se pueden insertar imágenes en las notas.");
  // Paragraph numbers are split into ranges, with text boxes below headers and footers. This test
  // has to come before the text box one, which only compares with its lower bound.
  if (paragraph >= HEADER_FOOTER_PARAGRAPH_BASE) {
    return make_error("No se pueden insertar imágenes en encabezados ni pies de página.");
  }
  const bool anchored = image->anchored();
  if (anchored) {
    if (paragraph >= TEXT_BOX_PARAGRAPH_BASE) {
      return make_error("Dentro de un cuadro de texto solo se pueden insertar imágenes en línea con el texto.");
    }
    if (!image->wrap) {
      return make_error(
          "Para posicionar la imagen indica también su ajuste (wrap), por ejemplo \"square\".");
    }
    // Checks size and placement together before the media part is added, so that a bad value is
    // refused while the package is still untouched.
    if (Status valid = validate_image_update(placement_of(*image, true)); !valid) return valid.take_error();
  }
  if (image->align && *image->align != "left" && *image->align != "center" && *image->align != "right") {
    return make_error("Alineación no válida: " + *image->align);
  }
  auto located = locate_paragraph(package, models, paragraph);
  if (!located) return located.take_error();
  const auto length = static_cast<std::uint32_t>(decode_utf8_text(located->info.text).size());
  // An offset past the end counts as the end: 9 in a paragraph of length 3 becomes 3. The length
  // is counted in decoded characters, not in UTF-8 bytes.
  offset = std::min(offset, length);
  const PageSetup page = read_page_setup(located->xml);
  const double usable_width = std::max(page.width - page.margin_left - page.margin_right, kMinUsablePixels);
  const double usable_height = std::max(page.height - page.margin_top - page.margin_bottom, kMinUsablePixels);
  const PixelSize size = fit_picture(*info, image->width, image->height, usable_width, usable_height);
  const Bytes bytes(picture.begin(), picture.end());
  const std::string alt = image->alt.value_or("");

  PlacedPicture placed;
  if (anchored) {
    if (Status written = write_picture(package, models, paragraph, bytes, *info, size, alt, prepend_to_paragraph);
        !written) {
      return written.take_error();
    }
    // Index 0 is the picture just written, since it was put before all other content of the
    // paragraph. This step turns the inline run into an anchored one and leaves its size alone.
    if (Status done = update_picture(package, models, paragraph, 0, placement_of(*image, false)); !done) {
      return done.take_error();
    }
    // An anchored picture adds no paragraph and no text, so the caret keeps its place.
    placed = {paragraph, {paragraph, offset}};
  } else {
    std::vector<NewParagraph> holders(1);
    holders[0].align = image->align;
    // At the end of the text nothing would follow the picture, so a second, empty paragraph is
    // added for the caret. Elsewhere the rest of the split paragraph takes that role.
    if (offset >= length) holders.emplace_back();
    auto inserted = insert_new_paragraphs(package, models, paragraph, offset, holders);
    if (!inserted) return inserted.take_error();
    if (Status written = write_picture(package, models, inserted->first, bytes, *info, size, alt, append_to_paragraph);
        !written) {
      return written.take_error();
    }
    // The next paragraph exists in both cases: for "abcd" split at 2 the picture is in paragraph 1
    // and the caret at the start of "cd", paragraph 2.
    placed = {inserted->first, {inserted->first + 1, 0}};
  }
  package.set_step_selection_after(layout::caret_position_json(placed.caret));
  // Has to follow the last write and the selection, which belong to the same undo step.
  call.succeed();
  json::JsonValue result = json::JsonValue::object();
  result.set("caret", caret_value(placed.caret));
  result.set("paragraph", json::JsonValue::of_uint(placed.paragraph));
  return result.dump();
}

}  // namespace docx::edit

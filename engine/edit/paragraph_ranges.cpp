#include "edit/paragraph_ranges.h"

#include <algorithm>

#include "edit/block_xml.h"
#include "edit/new_paragraphs.h"
#include "model/paragraph_enumerator.h"
#include "package/xml.h"

namespace docx::edit {
namespace {

Status empty_range(Package& package, std::uint32_t first, std::uint32_t last) {
  auto text = package.part_text(package.document_part());
  if (!text) return text.take_error();
  const std::string xml(*text);
  auto paragraphs = enumerate_paragraphs(xml, package.document_part());
  if (!paragraphs) return paragraphs.take_error();
  if (last >= paragraphs->size()) return make_error(missing_range_message(first, last));
  const std::size_t begin = (*paragraphs)[first].range.begin;
  const std::size_t end = (*paragraphs)[last].range.end;
  const std::string_view range = std::string_view(xml).substr(begin, end - begin);
  if (!is_balanced_fragment(range)) {
    return make_error("El rango corta una tabla o un control de contenido; amplíalo para incluirlos completos.");
  }
  if (range.find("<w:sectPr") != std::string_view::npos) {
    return make_error("El rango incluye un salto de sección; no se puede reemplazar de una vez.");
  }
  auto rewritten = apply_splices(xml, {{begin, end, "<w:p/>"}});
  if (!rewritten) return rewritten.take_error();
  return package.set_part(package.document_part(), *rewritten);
}

}  // namespace

std::string missing_range_message(std::uint32_t first, std::uint32_t last) {
  return "El rango " + std::to_string(first) + "–" + std::to_string(last) + " no existe en el documento.";
}

Result<std::string> replace_paragraphs(Package& package, ModelCache& models, std::uint32_t first,
                                       std::uint32_t last, std::string_view paragraphs_json,
                                       std::optional<std::string> selection) {
  auto paragraphs = read_new_paragraphs(paragraphs_json);
  if (!paragraphs) return paragraphs.take_error();
  return paragraph_insertion_step(package, models, std::move(selection), [&]() -> Result<InsertedParagraphs> {
    if (paragraphs->empty()) return make_error(std::string(kNoParagraphsMessage));
    if (last < first) std::swap(first, last);
    if (Status emptied = empty_range(package, first, last); !emptied) return emptied.take_error();
    return insert_new_paragraphs(package, models, first, 0, *paragraphs);
  });
}

}  // namespace docx::edit

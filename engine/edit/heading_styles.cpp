#include "edit/heading_styles.h"

#include <array>

#include "edit/unicode_text.h"

namespace docx::edit {
namespace {

struct HeadingStyle {
  std::string_view id;
  std::string_view name;
  std::string_view definition;
};

constexpr std::array<HeadingStyle, 4> kHeadingStyles = {{
    {"Title", "title",
     "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:basedOn w:val=\"Normal\"/>"
     "<w:next w:val=\"Normal\"/><w:uiPriority w:val=\"10\"/><w:qFormat/><w:pPr>"
     "<w:spacing w:after=\"240\" w:line=\"240\" w:lineRule=\"auto\"/><w:contextualSpacing/></w:pPr><w:rPr><w:b/>"
     "<w:color w:val=\"262626\"/><w:kern w:val=\"28\"/><w:sz w:val=\"48\"/><w:szCs w:val=\"48\"/></w:rPr>"
     "</w:style>"},
    {"Heading1", "heading 1",
     "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
     "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:qFormat/><w:pPr>"
     "<w:keepNext/><w:keepLines/><w:spacing w:before=\"360\" w:after=\"120\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"
     "<w:rPr><w:b/><w:color w:val=\"262626\"/><w:sz w:val=\"32\"/></w:rPr></w:style>"},
    {"Heading2", "heading 2",
     "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
     "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:unhideWhenUsed/>"
     "<w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"240\" w:after=\"80\"/>"
     "<w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/><w:color w:val=\"404040\"/><w:sz w:val=\"26\"/></w:rPr>"
     "</w:style>"},
    {"Heading3", "heading 3",
     "<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name w:val=\"heading 3\"/>"
     "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority w:val=\"9\"/><w:unhideWhenUsed/>"
     "<w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"200\" w:after=\"60\"/>"
     "<w:outlineLvl w:val=\"2\"/></w:pPr><w:rPr><w:b/><w:color w:val=\"595959\"/><w:sz w:val=\"24\"/></w:rPr>"
     "</w:style>"},
}};

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The style part declares this identifier, written exactly so.
bool declares_style_id(std::string_view styles_xml, std::string_view id) {
  const std::string escaped = xml_attribute_data(id);
  for (const char quote : {'"', '\''}) {
    const std::string needle = "w:styleId=" + std::string(1, quote) + escaped + std::string(1, quote);
    if (styles_xml.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

Result<std::string> heading_style_id(Package& package, ModelCache& models, std::string_view style) {
  const HeadingStyle* wanted = nullptr;
  for (const HeadingStyle& candidate : kHeadingStyles) {
    if (candidate.id == style) wanted = &candidate;
  }
  if (wanted == nullptr) {
    return make_error("Estilo no válido: " + std::string(style) + ". Usa Title, Heading1, Heading2 o Heading3.");
  }
  if (!package.has_part(package.styles_part())) {
    return make_error("El documento no tiene hoja de estilos; no se pueden crear títulos.");
  }
  auto text = package.part_text(package.styles_part());
  if (!text) return text.take_error();
  const std::string styles(*text);
  for (const auto& [id, definition] : models.style_sheet().styles) {
    if (definition.type == "paragraph" && equals_ignoring_ascii_case(definition.name, wanted->name) &&
        declares_style_id(styles, id)) {
      return id;
    }
  }
  if (declares_style_id(styles, wanted->id)) return std::string(wanted->id);
  const std::size_t close = styles.find("</w:styles>");
  if (close == std::string::npos) return make_error("La hoja de estilos del documento no es válida.");
  std::string updated = styles;
  updated.insert(close, wanted->definition);
  if (Status written = package.set_part(package.styles_part(), updated); !written) return written.take_error();
  models.reload_styles(package);
  return std::string(wanted->id);
}

}  // namespace docx::edit

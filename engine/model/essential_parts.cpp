/*
 * Collects the names of the parts that must parse, then reads each one to its end and returns the
 * first failure as a message naming the part and the byte. The main part is always in the set;
 * others join it only if the package has them, so an absent part is no error here. Header, footer
 * and note parts are found through the main part's relationships.
 */
#include "model/essential_parts.h"

#include <array>
#include <set>
#include <string>

#include "package/part_names.h"
#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx {
namespace {

// Relationship kinds of the main part whose targets are laid out or read as content.
constexpr std::array<std::string_view, 4> kContentKinds = {"/header", "/footer", "/footnotes", "/endnotes"};

// Well-formedness is tested by pulling tokens until the reader fails or hands out a null one,
// which marks the end of the text.
Status check_part(const Package& package, const std::string& name) {
  auto text = package.part_text(name);
  if (!text) return text.take_error();
  XmlReader reader(*text);
  while (true) {
    auto token = reader.next();
    if (!token) {
      const std::string& detail = token.error().message;
      // Drops the prefix up to the first colon and space, as the message built here already names
      // the part and the byte.
      const std::size_t colon = detail.find(": ");
      const std::size_t offset = token.error().offset.value_or(0);
      return Error{"No se puede abrir el documento: la parte '" + name + "' no es XML bien formado (byte " +
                       std::to_string(offset) + ": " +
                       (colon == std::string::npos ? detail : detail.substr(colon + 2)) + ").",
                   name, offset};
    }
    if (*token == nullptr) return Ok{};
  }
}

}  // namespace

Status check_essential_parts(const Package& package) {
  std::set<std::string> names = {package.document_part()};
  for (const std::string& optional : {package.document_relationships_part(), package.styles_part(),
                                      package.numbering_part()}) {
    if (package.has_part(optional)) names.insert(optional);
  }
  // A lenient read is enough to gather names: the relationships part is itself in the set, so the
  // strict check below still reports its errors.
  if (auto rels = package.part_text_lenient(package.document_relationships_part())) {
    (void)for_each_element(*rels, [&](const XmlToken& t) {
      if (local_name(t.name) != "Relationship") return true;
      if (attribute_value(t, "TargetMode").value_or("") == "External") return true;
      const std::string type = attribute_value(t, "Type").value_or("");
      for (std::string_view kind : kContentKinds) {
        // Only the end of the type is compared, so the URI in front of it may vary.
        if (!type.ends_with(kind)) continue;
        const std::string part = resolve_target(package.document_part(), attribute_value(t, "Target").value_or(""));
        if (package.has_part(part)) names.insert(part);
      }
      return true;
    });
  }
  // The main part first, then the others in name order, so the message is stable.
  if (Status main = check_part(package, package.document_part()); !main) return main;
  for (const std::string& name : names) {
    if (name == package.document_part()) continue;
    if (Status checked = check_part(package, name); !checked) return checked;
  }
  return Ok{};
}

}  // namespace docx

/*
 * Writes the page background into a package: a colour as an attribute of the background element in
 * the document part, and a picture as a media part with its content type and relationship. The XML
 * is edited as text, by finding the place with XmlReader and splicing there, so everything around
 * it keeps its bytes. The package object also holds the current colour and picture, and these are
 * updated together with the parts. Both public functions open an edit first and mark it as
 * succeeded only once every write has gone through.
 */
#include "edit/page_background.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "edit/element_parts.h"
#include "edit/unicode_text.h"
#include "edit/xml_children.h"
#include "package/part_names.h"
#include "package/xml.h"

namespace docx::edit {
namespace {

// A fixed identifier is enough because the relationship is added only when none mentions the
// background picture yet. Identifiers must be unique within a relationships part.
constexpr std::string_view kBackgroundRelationshipId = "rIdBgImage";

// std::tolower is undefined for negative values, so each char goes through unsigned char;
// otherwise bytes of non-ASCII text could be a problem.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The document part with its background element's colour set (one is added first thing
// inside the root when there is none).
Result<std::string> with_background_color(std::string_view xml, std::string_view color) {
  XmlReader reader(xml);
  std::optional<XmlToken> root;
  while (true) {
    auto token = reader.next();
    if (!token) return make_error("XML error: " + token.message());
    // A null token marks the end of the input.
    if (*token == nullptr) break;
    const XmlToken& t = **token;
    if (!t.is_element_start()) continue;
    if (!root) {
      // A self-closing root has no inside to put the element in. Leaving the loop with `root`
      // unset leads to the error below.
      if (t.kind != XmlTokenKind::start_element) break;
      root = t;
      continue;
    }
    // Only direct children of the root count; an element named background deeper in the document
    // is something else.
    if (t.depth != 1) continue;
    if (local_name(t.name) != "background") continue;
    auto end = element_end(xml, t.begin);
    if (!end) return make_error("XML error: " + end.message());
    // The attribute takes the element's own prefix, so w:background gets w:color even if the part
    // binds the namespace to another prefix.
    const std::string color_name = qualified(prefix_of(t.name), "color");
    // Works on the whole element, children included, so other attributes and nested content are
    // carried over.
    auto colored = with_attribute(xml.substr(t.begin, *end - t.begin), color_name, xml_attribute_data(color));
    if (!colored) return colored.take_error();
    return std::string(xml.substr(0, t.begin)) + *colored + std::string(xml.substr(*end));
  }
  if (!root) return make_error("XML error: the document part has no root element");
  const std::string prefix = prefix_of(root->name);
  const std::string background = "<" + qualified(prefix, "background") + " " + qualified(prefix, "color") + "=\"" +
                                 xml_attribute_data(color) + "\"/>";
  // The format requires the background before the body, so it goes straight after the root's start
  // tag.
  return std::string(xml.substr(0, root->end)) + background + std::string(xml.substr(root->end));
}

// Whether the content types give a Default for the extension (letter case ignored, as
// the package format does).
Result<bool> has_default_extension(std::string_view content_types, std::string_view extension) {
  bool found = false;
  auto read = for_each_element(content_types, [&](const XmlToken& t) {
    const auto value = attribute_value(t, "Extension");
    // `found` is assigned anew for each element, so the walk has to stop at the first match or the
    // next element would reset it. Only the attribute's value is lowered here; the caller must
    // pass the extension in lower case.
    found = local_name(t.name) == "Default" && value && lower(*value) == extension;
    return !found;
  });
  if (!read) return make_error("XML error: " + read.message());
  return found;
}

}  // namespace

Status set_background_color(Package& package, std::string_view color) {
  auto call = package.begin_edit(std::nullopt);
  // Drops all leading "#" signs, so "##abc" becomes "ABC" after the next line. For "#" or an empty
  // string the search returns npos, and the clamp to size() makes substr yield an empty string
  // instead of throwing.
  std::string value(color.substr(std::min(color.find_first_not_of('#'), color.size())));
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (value.empty()) return make_error("El color de fondo no puede estar vacío.");
  auto text = package.part_text(package.document_part());
  if (!text) return text.take_error();
  auto written = with_background_color(*text, value);
  if (!written) return written.take_error();
  // The package's own colour value is changed only after the part has been stored, so a failed
  // write does not leave the two disagreeing.
  if (Status stored = package.set_part(package.document_part(), *written); !stored) return stored;
  package.set_background_color(value);
  call.succeed();
  return Ok{};
}

Status set_background_image(Package& package, std::span<const std::uint8_t> picture, std::string_view type) {
  auto call = package.begin_edit(std::nullopt);
  const std::string type_text = lower(type);
  // A substring test, so "image/JPG", "jpeg" and ".jpg" all give JPEG. Anything else, an empty
  // type included, is stored as PNG.
  const bool jpeg = type_text.find("jpg") != std::string::npos || type_text.find("jpeg") != std::string::npos;
  const std::string extension = jpeg ? "jpeg" : "png";
  const std::string mime = jpeg ? "image/jpeg" : "image/png";
  const std::string part_name = std::string(kBackgroundPicturePrefix) + extension;
  // The part gets this copy first; afterwards the same buffer is moved into the shared picture
  // record, so the order of the two calls matters.
  Bytes bytes(picture.begin(), picture.end());
  if (Status stored = package.set_part(part_name, bytes); !stored) return stored;
  package.register_part_name(part_name);
  package.set_background_picture(BackgroundPicture{extension, std::make_shared<const Bytes>(std::move(bytes))});

  if (package.has_part(kContentTypesPart)) {
    auto types = package.part_text(kContentTypesPart);
    if (!types) return types.take_error();
    auto known = has_default_extension(*types, extension);
    if (!known) return known.take_error();
    // One Default entry serves every part with that extension, so it is added only if missing. A
    // second entry for the same extension would make the content types invalid.
    if (!*known) {
      const std::string element =
          XmlWriter().empty("Default", {{"Extension", extension}, {"ContentType", mime}}).take();
      auto updated = insert_before_closing_tag(*types, "Types", element);
      if (!updated) return updated.take_error();
      if (Status stored = package.set_part(kContentTypesPart, *updated); !stored) return stored;
    }
  }

  const std::string& rels_part = package.document_relationships_part();
  // Starts from an empty relationships document, which is used as it is when the document part has
  // no relationships part yet.
  std::string relationships(kEmptyRelationships);
  if (package.has_part(rels_part)) {
    auto rels = package.part_text(rels_part);
    if (!rels) return rels.take_error();
    relationships.assign(*rels);
  }
  if (relationships.find("media/background") == std::string::npos) {
    // Relationship targets are resolved against the folder of the part that owns them, so
    // word/media/background.jpeg is written as media/background.jpeg for word/document.xml.
    const std::string target = relative_target(package.document_part(), part_name);
    const std::string element = XmlWriter()
                                    .empty("Relationship", {{"Id", kBackgroundRelationshipId},
                                                            {"Type", kImageRelationshipType},
                                                            {"Target", target}})
                                    .take();
    auto updated = insert_before_closing_tag(relationships, "Relationships", element);
    if (!updated) return updated.take_error();
    if (Status stored = package.set_part(rels_part, *updated); !stored) return stored;
    package.register_part_name(rels_part);
  }
  call.succeed();
  return Ok{};
}

}  // namespace docx::edit

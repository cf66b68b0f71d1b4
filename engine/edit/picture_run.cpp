/*
 * Builds the XML of an inline picture and prepares the part that receives it. inline_picture_run
 * uses the wp and r prefixes without declaring them, so a document that takes its run also has to
 * go through with_drawing_namespaces. next_drawing_id has to read the part before the run is
 * added, to number it after the drawings already there. The functions scan the text directly
 * instead of parsing it, and share start_tag_end to find where a tag stops.
 */
#include "edit/picture_run.h"

#include <cmath>
#include <limits>

#include "edit/unicode_text.h"

namespace docx::edit {
namespace {

// There are 914400 EMU to an inch and 96 pixels to an inch: 914400 / 96 = 9525.
constexpr double kEmuPerPixel = 9525.0;

std::string emu(double pixels) { return std::to_string(static_cast<std::int64_t>(std::llround(pixels * kEmuPerPixel))); }

// The end of the start tag that begins at `begin` (its closing bracket), or npos.
std::size_t start_tag_end(std::string_view xml, std::size_t begin) {
  // Holds the open quote character, or 0 outside a value. A ">" inside quotes, as in descr="a>b",
  // does not end the tag.
  char quote = 0;
  for (std::size_t i = begin; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// What may follow an element name; it keeps a longer name with the same beginning from matching.
bool is_name_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

}  // namespace

// The size is written twice, in wp:extent and in a:ext, and both must agree. The a and pic
// prefixes are declared inside the run, so only wp and r depend on the root. The alternative text
// is escaped once and used in both descr attributes.
std::string inline_picture_run(std::string_view relationship_id, std::uint32_t drawing_id, double width_px,
                               double height_px, std::string_view alt) {
  const std::string id = std::to_string(drawing_id);
  const std::string name = "Imagen " + id;
  const std::string description = xml_attribute_data(alt);
  const std::string cx = emu(width_px), cy = emu(height_px);
  return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + cx +
         "\" cy=\"" + cy + "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" + id +
         "\" name=\"" + name + "\" descr=\"" + description +
         "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
         "</wp:cNvGraphicFramePr><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
         "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
         "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" "
         "name=\"" + name + "\" descr=\"" + description +
         "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + xml_attribute_data(relationship_id) +
         "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext cx=\"" + cx + "\" cy=\"" + cy +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
         "</a:graphic></wp:inline></w:drawing></w:r>";
}

std::string with_drawing_namespaces(std::string xml) {
  std::size_t root = xml.find("<w:document");
  // 11 is the length of "<w:document". A longer element name is skipped, and text that stops right
  // there counts as ended.
  while (root != std::string::npos && !is_name_end(root + 11 < xml.size() ? xml[root + 11] : '>')) {
    root = xml.find("<w:document", root + 1);
  }
  if (root == std::string::npos) return xml;
  std::size_t close = start_tag_end(xml, root);
  if (close == std::string::npos) return xml;
  for (const auto& [prefix, uri] : {std::pair<std::string_view, std::string_view>{"wp", kWordDrawingNamespace},
                                    {"r", kRelationshipsNamespace}}) {
    // Taken again on each pass, because the insertion below may move the string's storage and
    // leave an older view dangling.
    const std::string_view tag = std::string_view(xml).substr(root, close - root);
    const std::string attribute = "xmlns:" + std::string(prefix) + "=";
    if (tag.find(attribute) != std::string_view::npos) continue;
    // In a self-closing root the declaration has to go before the slash.
    const std::size_t at = close > 0 && xml[close - 1] == '/' ? close - 1 : close;
    const std::string declaration = " " + attribute + "\"" + std::string(uri) + "\"";
    xml.insert(at, declaration);
    // Keeps close on the tag's bracket for the next prefix.
    close += declaration.size();
  }
  return xml;
}

std::uint32_t next_drawing_id(std::string_view xml) {
  std::uint64_t largest = 0;
  for (std::size_t at = xml.find("<wp:docPr"); at != std::string_view::npos; at = xml.find("<wp:docPr", at + 1)) {
    if (at + 9 >= xml.size() || !is_name_end(xml[at + 9])) continue;
    const std::size_t close = start_tag_end(xml, at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = xml.substr(at, close - at);
    for (std::size_t id = tag.find("id="); id != std::string_view::npos; id = tag.find("id=", id + 1)) {
      // The blank in front makes this a whole attribute name and not the end of a longer one such
      // as "r:id=".
      if (id == 0 || !(tag[id - 1] == ' ' || tag[id - 1] == '\t' || tag[id - 1] == '\n' || tag[id - 1] == '\r')) {
        continue;
      }
      if (id + 3 >= tag.size() || (tag[id + 3] != '"' && tag[id + 3] != '\'')) continue;
      const char quote = tag[id + 3];
      const std::size_t end = tag.find(quote, id + 4);
      if (end == std::string_view::npos || end == id + 4) break;
      std::uint64_t value = 0;
      bool digits = true;
      for (const char c : tag.substr(id + 4, end - id - 4)) {
        if (c < '0' || c > '9') {
          digits = false;
          break;
        }
        // Capped at the 32-bit maximum on each digit, so a very long number cannot overflow the
        // sum.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
      }
      // An id that is not a plain number is passed over: "3", "x" and "7" give 8.
      if (digits) largest = std::max(largest, value);
      break;
    }
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(largest + 1, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace docx::edit

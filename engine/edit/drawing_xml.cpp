/*
 * Finds a picture inside a paragraph and rebuilds its drawing element from an updated placement.
 * find_picture counts the visible drawings and reports the bytes to replace, together with the
 * namespace declarations of any AlternateContent wrapper that would be lost. rewrite_drawing then
 * builds a new inline or anchor frame, reusing the graphic, the document properties and other
 * parts of the old frame, and adds the lost declarations to the drawing's start tag. The XML is
 * handled as text with byte offsets, so values put into attributes must already be escaped. Sizes
 * and distances arrive in pixels and are written in EMU.
 */
#include "edit/drawing_xml.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "edit/element_parts.h"
#include "edit/xml_children.h"
#include "package/xml.h"
#include "package/xml_reader.h"

namespace docx::edit {
namespace {

// There are 914,400 EMU in an inch, so this is 96 pixels per inch; 100 pixels become 952,500 EMU.
constexpr double kEmuPerPixel = 9525.0;

// Containers whose drawings are not pictures of the paragraph.
bool hides_drawings(std::string_view local) {
  // Fallback is listed so that the second version of a picture inside AlternateContent is not
  // counted again, and drawing itself so that pictures nested in another drawing do not shift the
  // index.
  static constexpr std::array<std::string_view, 7> kHidden = {"pict", "object", "txbxContent", "pPrChange",
                                                              "rPrChange", "Fallback", "drawing"};
  return std::find(kHidden.begin(), kHidden.end(), local) != kHidden.end();
}

struct OpenElement {
  std::string local;
  std::size_t begin = 0;
  std::string namespaces;  // its xmlns declarations, as attribute text
};

// Covers the default declaration as well as the prefixed ones. The raw values are still escaped as
// in the source, and each declaration starts with a space, so the result can be pasted straight
// into a start tag.
std::string namespace_declarations(const XmlToken& t) {
  std::string out;
  for (const XmlAttribute& attribute : t.attributes) {
    if (attribute.name.starts_with("xmlns")) {
      out += " " + std::string(attribute.name) + "=\"" + std::string(attribute.raw_value) + "\"";
    }
  }
  return out;
}

Result<ByteRange> element_range(std::string_view xml, std::size_t begin) {
  auto end = element_end(xml, begin);
  if (!end) return make_error("XML error: " + end.message());
  return ByteRange{begin, *end};
}

// Rounds to the nearest whole EMU, with halves away from zero: 1.5 pixels are 14,287.5 and give
// 14288.
std::string emu(double pixels) { return std::to_string(std::llround(pixels * kEmuPerPixel)); }

// Does no escaping; callers pass numbers or text that is already escaped.
std::string attribute(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + std::string(value) + "\"";
}

bool is_wrap(std::string_view local) {
  return local == "wrapSquare" || local == "wrapTight" || local == "wrapThrough" || local == "wrapTopAndBottom" ||
         local == "wrapNone";
}

// The a:ext of the graphic's first a:xfrm set to the new size.
Result<std::string> graphic_with_size(std::string_view graphic, double width, double height) {
  XmlReader reader(graphic);
  std::optional<std::size_t> xfrm_depth;
  while (true) {
    auto token = reader.next();
    if (!token) return make_error("XML error: " + token.message());
    if (*token == nullptr) return std::string(graphic);
    const XmlToken& t = **token;
    if (!t.is_element_start()) {
      // The first xfrm with content has closed without an ext, so the graphic comes back unchanged
      // and later xfrm elements are not tried.
      if (xfrm_depth && t.kind == XmlTokenKind::end_element && t.depth == *xfrm_depth) return std::string(graphic);
      continue;
    }
    const std::string_view local = local_name(t.name);
    if (!xfrm_depth) {
      // A self-closing xfrm is passed over because it cannot hold an ext.
      if (local == "xfrm" && t.kind == XmlTokenKind::start_element) xfrm_depth = t.depth;
      continue;
    }
    // Only a direct child of the xfrm counts; elements named ext also occur elsewhere in
    // DrawingML, for example in extension lists, and must not be resized.
    if (t.depth != *xfrm_depth + 1 || local != "ext") continue;
    auto end = element_end(graphic, t.begin);
    if (!end) return make_error("XML error: " + end.message());
    auto sized = with_attribute(graphic.substr(t.begin, *end - t.begin), "cx", emu(width));
    if (!sized) return sized.take_error();
    auto both = with_attribute(*sized, "cy", emu(height));
    if (!both) return both.take_error();
    return std::string(graphic.substr(0, t.begin)) + *both + std::string(graphic.substr(*end));
  }
}

std::string position_element(std::string_view wp, std::string_view axis, std::string_view relative,
                             const std::optional<std::string>& align, double offset) {
  const std::string name = qualified(wp, axis);
  std::string out = "<" + name + attribute("relativeFrom", xml_escape_attribute(relative)) + ">";
  // An alignment takes precedence over the offset, which is then not written.
  if (align) {
    out += "<" + qualified(wp, "align") + ">" + xml_escape_text(*align) + "</" + qualified(wp, "align") + ">";
  } else {
    out += "<" + qualified(wp, "posOffset") + ">" + emu(offset) + "</" + qualified(wp, "posOffset") + ">";
  }
  return out + "</" + name + ">";
}

// Any wrap value not handled here ends as wrapNone. The old wrap element matters only for tight
// and through, the two kinds that carry a polygon.
Result<std::string> wrap_element(std::string_view wp, const ImageRef& placement, std::optional<std::string_view> old_wrap) {
  const std::string side = xml_escape_attribute(placement.wrap_side);
  if (placement.wrap == "square") return "<" + qualified(wp, "wrapSquare") + attribute("wrapText", side) + "/>";
  if (placement.wrap == "topAndBottom") return "<" + qualified(wp, "wrapTopAndBottom") + "/>";
  if (placement.wrap == "tight" || placement.wrap == "through") {
    const std::string local = placement.wrap == "tight" ? "wrapTight" : "wrapThrough";
    if (old_wrap) {
      auto old = element_parts(*old_wrap);
      if (!old) return old.take_error();
      // The existing element keeps its polygon; only the side follows the update.
      if (local_name(old->name) == local) return with_attribute(*old_wrap, "wrapText", side);
    }
    const std::string name = qualified(wp, local), point_start = qualified(wp, "start"), line = qualified(wp, "lineTo");
    // The default outline is a rectangle with corners at 0 and 21600; the fourth lineTo returns to
    // the start point and closes it. It is also used when the wrap changes between tight and
    // through.
    return "<" + name + attribute("wrapText", side) + "><" + qualified(wp, "wrapPolygon") + " edited=\"0\"><" +
           point_start + " x=\"0\" y=\"0\"/><" + line + " x=\"0\" y=\"21600\"/><" + line + " x=\"21600\" y=\"21600\"/><" +
           line + " x=\"21600\" y=\"0\"/><" + line + " x=\"0\" y=\"0\"/></" + qualified(wp, "wrapPolygon") + "></" + name +
           ">";
  }
  return "<" + qualified(wp, "wrapNone") + "/>";
}

std::string distances(const ImageRef& p) {
  return attribute("distT", emu(p.dist_top)) + attribute("distB", emu(p.dist_bottom)) +
         attribute("distL", emu(p.dist_left)) + attribute("distR", emu(p.dist_right));
}

}  // namespace

// Keeps a stack of the open elements so that, once the drawing is reached, its enclosing wrapper
// and run can be found by walking outwards. The index is zero-based and counts visible drawings
// only; too large an index gives an empty optional, not an error.
Result<std::optional<PictureSpot>> find_picture(std::string_view paragraph, std::uint32_t index) {
  XmlReader reader(paragraph);
  std::vector<OpenElement> open;
  std::size_t hidden = 0;  // open containers that hide drawings
  std::uint32_t seen = 0;
  while (true) {
    auto token = reader.next();
    if (!token) return make_error("XML error: " + token.message());
    if (*token == nullptr) return std::optional<PictureSpot>();
    const XmlToken& t = **token;
    if (t.kind == XmlTokenKind::end_element) {
      if (!open.empty()) {
        if (hides_drawings(open.back().local)) --hidden;
        open.pop_back();
      }
      continue;
    }
    if (!t.is_element_start()) continue;
    const std::string_view local = local_name(t.name);
    // The order of the conditions matters: seen advances only for a visible drawing. With index 1,
    // the first one compares 0 and moves on, the second compares 1 and matches.
    if (local == "drawing" && hidden == 0 && seen++ == index) {
      PictureSpot spot;
      auto drawing = element_range(paragraph, t.begin);
      if (!drawing) return drawing.take_error();
      spot.drawing = spot.replaced = *drawing;
      // Walks outwards to the nearest AlternateContent. Replacing that whole element removes its
      // fallback too, which would otherwise keep showing the old placement.
      for (std::size_t k = open.size(); k-- > 0;) {
        if (open[k].local != "AlternateContent") continue;
        auto wrapper = element_range(paragraph, open[k].begin);
        if (!wrapper) return wrapper.take_error();
        spot.replaced = *wrapper;
        // Collects the declarations from the wrapper down to the drawing's parent, since prefixes
        // used inside the drawing may be declared only there.
        for (std::size_t inner = k; inner < open.size(); ++inner) spot.wrapper_namespaces += open[inner].namespaces;
        break;
      }
      // Looks for the nearest run that starts before the replaced range, so a run inside the
      // wrapper is not chosen. If there is none, spot.run keeps its initial value.
      for (std::size_t k = open.size(); k-- > 0;) {
        if (open[k].local != "r" || open[k].begin >= spot.replaced.begin) continue;
        auto run = element_range(paragraph, open[k].begin);
        if (!run) return run.take_error();
        spot.run = *run;
        break;
      }
      return std::optional<PictureSpot>(std::move(spot));
    }
    // Self-closing elements send no end token, so pushing them would leave the stack and the
    // hidden count out of step.
    if (t.kind == XmlTokenKind::start_element) {
      open.push_back({std::string(local), t.begin, namespace_declarations(t)});
      if (hides_drawings(local)) ++hidden;
    }
  }
}

std::optional<std::uint64_t> largest_relative_height(std::string_view part_xml) {
  std::optional<std::uint64_t> largest;
  (void)for_each_element(part_xml, [&](const XmlToken& t) {
    if (local_name(t.name) != "anchor") return true;
    const auto value = attribute_value(t, "relativeHeight");
    // A number of up to 19 digits always fits in 64 bits, the largest being just under 10^19
    // against a limit of about 1.8 x 10^19. With the digits-only check, this keeps std::stoull
    // from throwing on odd input.
    if (!value || value->empty() || value->size() > 19 ||
        value->find_first_not_of("0123456789") != std::string::npos) {
      return true;
    }
    const std::uint64_t height = std::stoull(*value);
    if (!largest || height > *largest) largest = height;
    return true;
  });
  return largest;
}

// The frame is built anew, so children of the old one that are not picked up below are dropped.
// The kind of the new frame depends on placement.anchored alone, which lets an inline picture
// become anchored and the other way round.
Result<std::string> rewrite_drawing(std::string_view drawing, const ImageRef& placement, bool alt_given,
                                    std::uint64_t new_relative_height, std::string_view wrapper_namespaces) {
  auto outer = element_parts(drawing);
  if (!outer) return outer.take_error();
  std::optional<std::string_view> frame_bytes = outer->child("inline");
  if (!frame_bytes) frame_bytes = outer->child("anchor");
  if (!frame_bytes) return make_error("La imagen no tiene un elemento wp:inline ni wp:anchor.");
  auto frame = element_parts(*frame_bytes);
  if (!frame) return frame.take_error();
  const std::optional<std::string_view> graphic = frame->child("graphic");
  if (!graphic) return make_error("La imagen no tiene a:graphic.");
  const std::string wp = prefix_of(frame->name);
  const bool was_anchor = local_name(frame->name) == "anchor";

  std::string effect(frame->child("effectExtent").value_or(""));
  if (effect.empty()) effect = "<" + qualified(wp, "effectExtent") + " l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>";
  std::string doc_pr;
  if (auto kept = frame->child("docPr")) {
    doc_pr = std::string(*kept);
    // An existing docPr keeps its id, name and other attributes, and its description changes only
    // when the caller gave one. A docPr created below always gets placement.alt.
    if (alt_given) {
      auto described = with_attribute(doc_pr, "descr", xml_escape_attribute(placement.alt));
      if (!described) return described.take_error();
      doc_pr = std::move(*described);
    }
  } else {
    // The id is at least 1, so a doc_pr_id of 0 gives id 1 and the name "Imagen 1".
    const std::string id = std::to_string(std::max<std::uint32_t>(placement.doc_pr_id, 1));
    doc_pr = "<" + qualified(wp, "docPr") + attribute("id", id) + attribute("name", "Imagen " + id) +
             attribute("descr", xml_escape_attribute(placement.alt)) + "/>";
  }
  const std::string frame_properties(frame->child("cNvGraphicFramePr").value_or(""));
  auto sized_graphic = graphic_with_size(*graphic, placement.width, placement.height);
  if (!sized_graphic) return sized_graphic.take_error();
  const std::string extent =
      "<" + qualified(wp, "extent") + attribute("cx", emu(placement.width)) + attribute("cy", emu(placement.height)) + "/>";

  std::string body;
  if (!placement.anchored) {
    const std::string name = qualified(wp, "inline");
    // The children follow the order the schema requires: extent, effectExtent, docPr,
    // cNvGraphicFramePr, graphic. The anchor branch adds the position elements before the extent
    // and the wrap after effectExtent.
    body = "<" + name + distances(placement) + ">" + extent + effect + doc_pr + frame_properties + *sized_graphic +
           "</" + name + ">";
  } else {
    const std::string name = qualified(wp, "anchor");
    // The new height is only a default: a picture that was already anchored keeps its own
    // relativeHeight, and so its place in the stacking order.
    std::string relative_height = std::to_string(new_relative_height);
    std::string locked = "0", layout_in_cell = "1", allow_overlap = "1", remaining;
    for (const XmlAttribute& a : was_anchor ? frame->attributes : std::vector<XmlAttribute>{}) {
      const std::string raw(a.raw_value);
      if (a.name == "relativeHeight") {
        relative_height = raw;
      } else if (a.name == "locked") {
        locked = raw;
      } else if (a.name == "layoutInCell") {
        layout_in_cell = raw;
      } else if (a.name == "allowOverlap") {
        // The names excluded here are written from the placement or as fixed values; copying them
        // as well would repeat an attribute, which is not well-formed XML. Others pass through
        // with their raw values.
        allow_overlap = raw;
      } else if (a.name != "distT" && a.name != "distB" && a.name != "distL" && a.name != "distR" &&
                 a.name != "simplePos" && a.name != "behindDoc") {
        remaining += " " + std::string(a.name) + "=\"" + raw + "\"";
      }
    }
    std::optional<std::string_view> old_wrap;
    for (const ChildElement& child : frame->children) {
      if (is_wrap(child.local)) old_wrap = child.bytes;
    }
    auto wrap = wrap_element(wp, placement, old_wrap);
    if (!wrap) return wrap.take_error();
    body = "<" + name + distances(placement) + attribute("simplePos", "0") + attribute("relativeHeight", relative_height) +
           attribute("behindDoc", placement.behind_text ? "1" : "0") + attribute("locked", locked) +
           attribute("layoutInCell", layout_in_cell) + attribute("allowOverlap", allow_overlap) + remaining + ">" + "<" +
           qualified(wp, "simplePos") + " x=\"0\" y=\"0\"/>" +
           position_element(wp, "positionH", placement.h_relative, placement.h_align, placement.h_offset) +
           position_element(wp, "positionV", placement.v_relative, placement.v_align, placement.v_offset) + extent +
           effect + *wrap + doc_pr + frame_properties + *sized_graphic + "</" + name + ">";
  }
  // The drawing's own start tag, plus the declarations of wrappers it no longer sits in.
  std::string start(outer->start);
  if (start.ends_with("/>")) start.replace(start.size() - 2, 2, ">");
  std::string declarations;
  // Wraps the collected declarations in a dummy element so that the reader can split them into
  // attributes.
  const std::string wrapper_tag = "<x" + std::string(wrapper_namespaces) + "/>";
  XmlReader wrappers(wrapper_tag);
  if (auto token = wrappers.next(); token && *token != nullptr) {
    for (const XmlAttribute& a : (*token)->attributes) {
      const bool declared = std::any_of(outer->attributes.begin(), outer->attributes.end(),
                                        [&](const XmlAttribute& own) { return own.name == a.name; });
      // Skips what the drawing declares itself or what has already been added. The space and
      // equals sign in the search make it match whole names, so xmlns:w is not mistaken for
      // xmlns:wp.
      if (!declared && declarations.find(" " + std::string(a.name) + "=") == std::string::npos) {
        declarations += " " + std::string(a.name) + "=\"" + std::string(a.raw_value) + "\"";
      }
    }
  }
  // Goes in just before the closing bracket, the last character of the start tag.
  start.insert(start.size() - 1, declarations);
  return start + body + "</" + outer->name + ">";
}

// Works in two passes: the first rejects any child element other than run properties and the
// rendered page break mark, the second looks for content that is not an element.
Result<bool> run_is_empty(std::string_view run) {
  auto parts = element_parts(run);
  if (!parts) return parts.take_error();
  for (const ChildElement& child : parts->children) {
    if (child.local != "rPr" && child.local != "lastRenderedPageBreak") return false;
  }
  // Only blanks may stand between the children.
  XmlReader reader(run);
  while (true) {
    auto token = reader.next();
    if (!token) return make_error("XML error: " + token.message());
    if (*token == nullptr) return true;
    const XmlToken& t = **token;
    // Depth 1 is the content directly inside the run; text deeper down belongs to children the
    // first pass has already accepted.
    if (t.depth != 1) continue;
    if (t.kind == XmlTokenKind::comment || t.kind == XmlTokenKind::processing_instruction ||
        t.kind == XmlTokenKind::cdata) {
      return false;
    }
    if (t.kind == XmlTokenKind::text && t.content.find_first_not_of(" \t\r\n") != std::string_view::npos) return false;
  }
}

}  // namespace docx::edit

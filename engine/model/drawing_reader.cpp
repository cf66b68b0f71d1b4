// DrawingML and VML readers. Both stream the element's content and keep a stack of the
// open elements' local names to know where a colour or a length belongs.
#include "model/drawing_reader.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "model/colors.h"
#include "model/document_reader.h"
#include "model/numbers.h"
#include "package/xml.h"

namespace docx {
namespace {

// 914400 EMU to the inch divided by 96 pixels to the inch.
constexpr double kEmuPerPx = 9525.0;

// Takes the local name, without a prefix. These are the elements sent to on_color; one with
// another name is walked like an ordinary element and sets no colour.
bool is_color_element(std::string_view name) {
  return name == "srgbClr" || name == "schemeClr" || name == "sysClr" || name == "prstClr";
}

// A missing value stays distinct from zero, so the caller picks the default. For example 19050
// gives 2.0.
std::optional<double> emu_px(const XmlToken& t, std::string_view attribute) {
  const auto v = number_attribute(t, attribute);
  if (!v) return std::nullopt;
  return *v / kEmuPerPx;
}

// A negative length is treated as missing, which makes the caller's default apply to it too.
std::optional<double> non_negative_emu_px(const XmlToken& t, std::string_view attribute) {
  const auto v = emu_px(t, attribute);
  if (!v || *v < 0.0) return std::nullopt;
  return v;
}

// Local names of the elements now open, outermost first. The stack stores views and copies no
// characters, so the text behind a name must live until the name is popped.
class NameStack {
 public:
  void push(std::string_view name) { names_.push_back(name); }
  // Tolerates an end tag without a matching push.
  void pop() {
    if (!names_.empty()) names_.pop_back();
  }
  bool empty() const { return names_.empty(); }
  bool has(std::string_view name) const { return std::find(names_.begin(), names_.end(), name) != names_.end(); }
  // The empty view returned for an empty stack equals no element name, so callers can compare
  // without checking first.
  std::string_view top() const { return names_.empty() ? std::string_view{} : names_.back(); }

 private:
  std::vector<std::string_view> names_;
};

// A colour slot that may be set to a colour, set explicitly to none, or left unset.
struct ColorChoice {
  // Tells "explicitly none" from "not mentioned", which both leave color empty.
  bool set = false;
  std::optional<std::string> color;
  // The first choice wins, even when it is none: after a noFill, a later solidFill changes
  // nothing.
  void choose(std::optional<std::string> value) {
    if (set) return;
    set = true;
    color = std::move(value);
  }
};

// Turns one drawing element into an ImageRef. read pulls tokens through the walker, on_start files
// what it recognises into the members, and finish combines them, since a shape's own colours can
// only be weighed against its style's once both have been seen. open_ must mirror the nesting
// exactly, because the same element name means different things under different parents.
class DrawingReader {
 public:
  DrawingReader(XmlTokenSource& source, const StyleSheet& sheet, std::size_t text_box_depth)
      : source_(source), walker_(source), sheet_(sheet), text_box_depth_(text_box_depth) {}

  std::optional<ImageRef> read() {
    while (const XmlToken* t = walker_.next()) {
      if (t->kind == XmlTokenKind::end_element) {
        open_.pop();
        continue;
      }
      if (!t->is_element_start()) continue;
      const std::string_view name = local_name(t->name);
      const bool opens = t->kind == XmlTokenKind::start_element;
      // An element that on_start has read to its end is not pushed, as its end tag will not come
      // through this loop. A self-closed one is not pushed either. Pushing in those cases would
      // leave a stale name on the stack and put later colours under the wrong parent.
      if (!on_start(*t, name)) {
        walker_.mark_consumed();
      } else if (opens) {
        open_.push(name);
      }
    }
    return finish();
  }

 private:
  // False when the element was consumed whole.
  bool on_start(const XmlToken& t, std::string_view name) {
    // Fallback repeats the content of its AlternateContent in another form; reading both would mix
    // two versions of the same object.
    if (name == "Fallback") {
      walker_.skip(t);
      return false;
    }
    if (name == "inline" || name == "anchor") {
      image_.dist_top = non_negative_emu_px(t, "distT").value_or(0.0);
      image_.dist_bottom = non_negative_emu_px(t, "distB").value_or(0.0);
      image_.dist_left = non_negative_emu_px(t, "distL").value_or(0.0);
      image_.dist_right = non_negative_emu_px(t, "distR").value_or(0.0);
      if (name == "anchor") {
        image_.anchored = true;
        image_.z_order = integer_attribute(t, "relativeHeight").value_or(0);
        const std::string behind = attribute_value(t, "behindDoc").value_or("");
        image_.behind_text = behind == "1" || behind == "true";
        // A starting value only: a wrapSquare or similar child comes later and replaces it.
        // Without one, the object lies in front of or behind the text.
        image_.wrap = image_.behind_text ? "behind" : "inFront";
      }
      return true;
    }
    if (name == "wrapSquare" || name == "wrapTight" || name == "wrapThrough" || name == "wrapTopAndBottom") {
      // Drops "wrap" and lowers the next letter: wrapTopAndBottom becomes "topAndBottom". The VML
      // reader stores the same words.
      std::string wrap(name.substr(4));
      wrap[0] = static_cast<char>(wrap[0] - 'A' + 'a');
      image_.wrap = wrap;
      image_.wrap_side = attribute_value(t, "wrapText").value_or("bothSides");
      return true;
    }
    // "start" is too general a name to trust alone, hence the check for an open wrapPolygon.
    // Points are scaled so that 21600 becomes 1.0 and 10800 becomes 0.5; a missing coordinate is
    // 0.
    if ((name == "start" || name == "lineTo") && open_.has("wrapPolygon")) {
      if (!image_.wrap_polygon) image_.wrap_polygon.emplace();
      image_.wrap_polygon->emplace_back(number_attribute(t, "x").value_or(0.0) / 21600.0,
                                        number_attribute(t, "y").value_or(0.0) / 21600.0);
      return true;
    }
    if (name == "positionH" || name == "positionV") {
      const std::string relative = attribute_value(t, "relativeFrom").value_or(name == "positionH" ? "column" : "paragraph");
      (name == "positionH" ? image_.h_relative : image_.v_relative) = relative;
      return true;
    }
    // The direct parent tells which axis the value belongs to. element_text reads through the end
    // tag, so that path returns false; under another parent nothing has been read and the element
    // is walked as usual.
    if (name == "posOffset" || name == "align") {
      const bool horizontal = open_.top() == "positionH";
      const bool vertical = open_.top() == "positionV";
      if (!horizontal && !vertical) return true;
      const std::string text(trim_ascii(element_text(source_, t)));
      if (name == "posOffset") {
        const double px = parse_number(text).value_or(0.0) / kEmuPerPx;
        (horizontal ? image_.h_offset : image_.v_offset) = px;
      } else {
        (horizontal ? image_.h_align : image_.v_align) = text;
      }
      return false;
    }
    if (name == "extent") {
      const double width = non_negative_emu_px(t, "cx").value_or(0.0);
      // The first extent with a positive width fixes both sizes, and later ones are ignored. A
      // zero width does not count, so a following extent can still supply the size.
      if (!has_width_ && width != 0.0) {
        has_width_ = true;
        image_.width = width;
        image_.height = non_negative_emu_px(t, "cy").value_or(0.0);
      }
      return true;
    }
    if (name == "docPr") {
      const auto id = integer_attribute(t, "id").value_or(0);
      // Ids outside 1 to 0xFFFFFFFF become 0, as does a missing one, instead of being cut to 32
      // bits.
      image_.doc_pr_id = id > 0 && id <= 0xFFFFFFFF ? static_cast<std::uint32_t>(id) : 0;
      image_.alt = attribute_value(t, "descr").value_or("");
      return true;
    }
    if (name == "blip") {
      // The first embedded picture wins. A blip without an embed attribute leaves the id empty, so
      // a later one may still fill it.
      if (image_.rel_id.empty()) image_.rel_id = attribute_value(t, "embed").value_or("");
      return true;
    }
    if (name == "wsp" || name == "sp") {
      ++shapes_;
      return true;
    }
    // The position of this check matters: what is handled above it, such as extent and blip, still
    // applies to later shapes, while geometry, line, fill, insets and text below come from the
    // first alone.
    if (shapes_ > 1) return true;  // the first shape of a group gives the style and text
    if (name == "prstGeom" && open_.has("spPr")) {
      if (auto prst = attribute_value(t, "prst")) geometry_ = *prst;
      return true;
    }
    if (name == "ln" && open_.top() == "spPr") {
      if (auto w = non_negative_emu_px(t, "w")) stroke_width_ = w;
      return true;
    }
    if (name == "noFill") {
      // The same element means "no line" inside ln and "no fill" directly under spPr. Under other
      // parents it sets nothing.
      if (open_.top() == "ln" && open_.has("spPr")) stroke_.choose(std::nullopt);
      if (open_.top() == "spPr") fill_.choose(std::nullopt);
      return true;
    }
    if (name == "fillRef" || name == "lnRef") {
      // Index 0 means the style gives nothing. Choosing none here, before the colour child is
      // reached, makes that child's colour come too late to count.
      if (integer_attribute(t, "idx").value_or(1) == 0) (name == "fillRef" ? style_fill_ : style_stroke_).choose(std::nullopt);
      return true;
    }
    if (is_color_element(name)) {
      on_color(t);
      return false;
    }
    if (name == "bodyPr") {
      // The defaults are 91440 and 45720 EMU in pixels. Each side falls back by itself, also when
      // its value is negative.
      text_box_.inset_left = non_negative_emu_px(t, "lIns").value_or(9.6);
      text_box_.inset_top = non_negative_emu_px(t, "tIns").value_or(4.8);
      text_box_.inset_right = non_negative_emu_px(t, "rIns").value_or(9.6);
      text_box_.inset_bottom = non_negative_emu_px(t, "bIns").value_or(4.8);
      if (auto anchor = attribute_value(t, "anchor")) text_box_.v_anchor = *anchor;
      return true;
    }
    if (name == "txbxContent" && t.kind == XmlTokenKind::start_element) {
      // The first text box with content is kept and further ones are skipped. The depth passed on
      // is one higher, so that nesting can be held to kMaxTextBoxDepth.
      if (!has_text_box_) {
        has_text_box_ = true;
        text_box_.paragraphs = read_text_box_content(source_, sheet_, text_box_depth_ + 1);
      } else {
        walker_.skip(t);
      }
      return false;
    }
    return true;
  }

  // Sorts a colour by where it stands: spPr/ln/solidFill goes to the stroke, spPr/solidFill to the
  // fill, and a colour under fillRef or lnRef to the style's slots. Colours inside gradients and
  // effects are passed over. Whichever branch runs has to use up the element, because on_start
  // reports it as consumed.
  void on_color(const XmlToken& t) {
    const std::string_view parent = open_.top();
    const bool ignored = open_.has("gradFill") || open_.has("effectLst");
    if (parent == "solidFill" && !ignored && open_.has("spPr")) {
      auto color = resolve_color(source_, t, sheet_.theme);
      if (open_.has("ln")) {
        stroke_.choose(std::move(color));
      } else {
        fill_.choose(std::move(color));
      }
      return;
    }
    if (parent == "fillRef" || parent == "lnRef") {
      auto color = resolve_color(source_, t, sheet_.theme);
      (parent == "fillRef" ? style_fill_ : style_stroke_).choose(std::move(color));
      return;
    }
    walker_.skip(t);
  }

  std::optional<ImageRef> finish() {
    if (shapes_ > 0) {
      ShapeStyle shape;
      shape.geometry = geometry_;
      // The shape's own choice beats the style's even when it is none: noFill together with a
      // coloured fillRef gives no fill. Testing the colour instead of the flag would bring the
      // style's colour back.
      shape.fill = fill_.set ? fill_.color : style_fill_.color;
      shape.stroke = stroke_.set ? stroke_.color : style_stroke_.color;
      // Without a stated width, a line that has a colour is 1 pixel wide and one without is 0.
      shape.stroke_width = stroke_width_.value_or(shape.stroke ? 1.0 : 0.0);
      image_.shape = shape;
      if (has_text_box_) image_.text_box = std::move(text_box_);
    }
    // A chart, diagram or linked picture without data of its own keeps its place on the page.
    if (!(image_.width > 0.0)) return std::nullopt;
    // Empties the member, so a reader serves for one read.
    return std::move(image_);
  }

  XmlTokenSource& source_;
  ElementWalker walker_;
  const StyleSheet& sheet_;
  std::size_t text_box_depth_;
  NameStack open_;
  ImageRef image_;
  // Set by the first usable extent; from then on width and height stay fixed.
  bool has_width_ = false;
  int shapes_ = 0;
  std::string geometry_ = "rect";
  ColorChoice fill_, stroke_, style_fill_, style_stroke_;
  std::optional<double> stroke_width_;
  TextBox text_box_;
  bool has_text_box_ = false;
};

// The declarations of a style attribute in their order. get returns the first match, and as keys
// are stored in lower case it must be asked in lower case.
struct VmlStyle {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::optional<std::string> get(std::string_view name) const {
    for (const auto& [key, value] : pairs) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
};

// Splits at semicolons, then at the first colon, so a value may contain colons itself.
// "Position:absolute; z-index:-3" gives position = absolute and z-index = -3. A piece without a
// colon, such as blanks after the last semicolon, is dropped.
VmlStyle parse_vml_style(std::string_view style) {
  VmlStyle out;
  while (!style.empty()) {
    const std::size_t semicolon = style.find(';');
    const std::string_view pair = style.substr(0, semicolon);
    style = semicolon == std::string_view::npos ? std::string_view{} : style.substr(semicolon + 1);
    const std::size_t colon = pair.find(':');
    if (colon == std::string_view::npos) continue;
    out.pairs.emplace_back(to_lower_ascii(trim_ascii(pair.substr(0, colon))), std::string(trim_ascii(pair.substr(colon + 1))));
  }
  return out;
}

// Translates to the words DrawingML uses in relativeFrom, so that both readers fill h_relative
// alike. A missing or unknown value becomes "column", which is also the default in DrawingReader.
std::string vml_horizontal_relative(std::string_view value) {
  if (value == "margin") return "margin";
  if (value == "page") return "page";
  if (value == "char") return "character";
  if (value == "left-margin-area") return "leftMargin";
  if (value == "right-margin-area") return "rightMargin";
  if (value == "inner-margin-area") return "insideMargin";
  if (value == "outer-margin-area") return "outsideMargin";
  return "column";
}

// The vertical counterpart, with "paragraph" as the fallback.
std::string vml_vertical_relative(std::string_view value) {
  if (value == "margin") return "margin";
  if (value == "page") return "page";
  if (value == "line") return "line";
  if (value == "top-margin-area") return "topMargin";
  if (value == "bottom-margin-area") return "bottomMargin";
  return "paragraph";
}

bool is_vml_shape(std::string_view name) {
  return name == "shape" || name == "rect" || name == "roundrect" || name == "oval";
}

// Unlike a drawing, one VML element may hold several shapes, so the result is a list in document
// order. Elements that are not shapes, such as a group, are walked through and the shapes inside
// them are found one by one.
class VmlReader {
 public:
  VmlReader(XmlTokenSource& source, const StyleSheet& sheet, std::size_t text_box_depth)
      : source_(source), sheet_(sheet), text_box_depth_(text_box_depth) {}

  std::vector<ImageRef> read() {
    ElementWalker walker(source_);
    while (const XmlToken* t = walker.next()) {
      if (!t->is_element_start()) continue;
      const std::string_view name = local_name(t->name);
      if (is_vml_shape(name)) {
        // read_shape runs a walker of its own up to the shape's end tag, so the outer one must not
        // expect to see that content.
        walker.mark_consumed();
        images_.push_back(read_shape(*t, name));
      } else if (name == "Fallback" || name == "txbxContent") {
        walker.skip(*t);
      }
    }
    return std::move(images_);
  }

 private:
  // Reads in layers: the style and attributes of the start tag first, then the child elements,
  // which override them, and last the on/off switches for fill and stroke.
  ImageRef read_shape(const XmlToken& start, std::string_view name) {
    ImageRef image;
    image.vml = true;
    ShapeStyle shape;
    shape.geometry = name == "roundrect" ? "roundRect" : name == "oval" ? "ellipse" : "rect";
    const VmlStyle style = parse_vml_style(attribute_value(start, "style").value_or(""));
    image.anchored = to_lower_ascii(style.get("position").value_or("")) == "absolute";
    image.z_order = parse_integer(style.get("z-index").value_or("")).value_or(0);
    const auto length = [&](std::string_view key) -> std::optional<double> {
      const auto value = style.get(key);
      return value ? vml_length(*value) : std::nullopt;
    };
    image.width = length("width").value_or(12.0);
    image.height = length("height").value_or(12.0);
    // A missing or unreadable size has already become 12; this does the same for zero and negative
    // ones, so a VML shape always ends up with a positive size.
    if (!(image.width > 0.0)) image.width = 12.0;
    if (!(image.height > 0.0)) image.height = 12.0;
    // The margin is preferred, and left or top is used only when the margin gives no length.
    image.h_offset = length("margin-left").value_or(length("left").value_or(0.0));
    image.v_offset = length("margin-top").value_or(length("top").value_or(0.0));
    image.h_align = style.get("mso-position-horizontal");
    image.v_align = style.get("mso-position-vertical");
    image.h_relative = vml_horizontal_relative(style.get("mso-position-horizontal-relative").value_or(""));
    image.v_relative = vml_vertical_relative(style.get("mso-position-vertical-relative").value_or(""));
    image.dist_left = std::max(0.0, length("mso-wrap-distance-left").value_or(0.0));
    image.dist_right = std::max(0.0, length("mso-wrap-distance-right").value_or(0.0));
    image.dist_top = std::max(0.0, length("mso-wrap-distance-top").value_or(0.0));
    image.dist_bottom = std::max(0.0, length("mso-wrap-distance-bottom").value_or(0.0));
    if (image.anchored) {
      // A negative z-index puts the shape behind the text: -3 gives "behind", while 0 or a missing
      // value gives "inFront". A wrap child may still replace the word.
      image.behind_text = image.z_order < 0;
      image.wrap = image.behind_text ? "behind" : "inFront";
    }
    if (auto fill = attribute_value(start, "fillcolor")) shape.fill = vml_color(*fill);
    if (auto stroke = attribute_value(start, "strokecolor")) shape.stroke = vml_color(*stroke);
    // Shapes are filled and stroked unless told otherwise, so a missing attribute reads as "t".
    bool filled = vml_bool(attribute_value(start, "filled").value_or("t"));
    bool stroked = vml_bool(attribute_value(start, "stroked").value_or("t"));
    shape.stroke_width = 1.0;
    if (auto weight = attribute_value(start, "strokeweight")) shape.stroke_width = vml_length(*weight).value_or(1.0);
    image.alt = attribute_value(start, "alt").value_or("");

    // A self-closed shape has no content or end tag; a walker started here would run on into
    // whatever follows it.
    if (start.kind == XmlTokenKind::start_element) {
      ElementWalker walker(source_);
      while (const XmlToken* t = walker.next()) {
        if (!t->is_element_start()) continue;
        const std::string_view child = local_name(t->name);
        if (child == "imagedata") {
          if (auto id = attribute_value(*t, "id")) image.rel_id = *id;
        } else if (child == "fill") {
          if (auto on = attribute_value(*t, "on")) filled = vml_bool(*on);
          if (auto color = attribute_value(*t, "color")) shape.fill = vml_color(*color);
        } else if (child == "stroke") {
          if (auto on = attribute_value(*t, "on")) stroked = vml_bool(*on);
          if (auto color = attribute_value(*t, "color")) shape.stroke = vml_color(*color);
        } else if (child == "wrap") {
          const std::string type = attribute_value(*t, "type").value_or("");
          // Other types leave the wrap as it was set from the z-index.
          if (type == "square" || type == "tight" || type == "through" || type == "topAndBottom") image.wrap = type;
          if (auto side = attribute_value(*t, "side")) image.wrap_side = *side;
        } else if (child == "textbox") {
          walker.mark_consumed();
          image.text_box = read_text_box(*t);
        } else if (child == "Fallback" || child == "txbxContent") {
          walker.skip(*t);
        }
      }
    }
    // Applied after the children, because a fill child can set a colour while the shape is
    // switched off. With filled="f" and a child that only names a colour, the result is still no
    // fill.
    if (!filled) shape.fill.reset();
    if (!stroked) shape.stroke.reset();
    // A shape with a picture is stored as the picture alone; its geometry, fill and stroke are not
    // kept.
    if (image.rel_id.empty()) image.shape = shape;
    return image;
  }

  TextBox read_text_box(const XmlToken& start) {
    TextBox box;
    const std::string inset = attribute_value(start, "inset").value_or("");
    // The order of the comma-separated inset list: left, top, right, bottom. With "0,0" the first
    // two are set and the others keep the TextBox defaults, as does a side whose value is negative
    // or unreadable.
    double* sides[] = {&box.inset_left, &box.inset_top, &box.inset_right, &box.inset_bottom};
    std::string_view rest = inset;
    for (double* side : sides) {
      if (rest.empty()) break;
      const std::size_t comma = rest.find(',');
      if (auto v = vml_length(rest.substr(0, comma)); v && *v >= 0.0) *side = *v;
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    const VmlStyle style = parse_vml_style(attribute_value(start, "style").value_or(""));
    const std::string anchor = style.get("v-text-anchor").value_or("");
    // Uses the same codes as the anchor attribute of bodyPr, so users of v_anchor need not know
    // which format the box came from.
    if (anchor == "middle") box.v_anchor = std::string("ctr");
    if (anchor == "bottom") box.v_anchor = std::string("b");
    if (start.kind != XmlTokenKind::start_element) return box;
    ElementWalker walker(source_);
    while (const XmlToken* t = walker.next()) {
      if (local_name(t->name) == "txbxContent" && t->kind == XmlTokenKind::start_element) {
        walker.mark_consumed();
        box.paragraphs = read_text_box_content(source_, sheet_, text_box_depth_ + 1);
      }
    }
    return box;
  }

  XmlTokenSource& source_;
  const StyleSheet& sheet_;
  std::size_t text_box_depth_;
  std::vector<ImageRef> images_;
};

}  // namespace

// Returns nothing when no extent gave a positive width. A new reader is made for each call, so no
// state carries over between drawings.
std::optional<ImageRef> read_drawing(XmlTokenSource& source, const StyleSheet& sheet, std::size_t text_box_depth) {
  return DrawingReader(source, sheet, text_box_depth).read();
}

// The list is empty when the element holds no shape.
std::vector<ImageRef> read_vml(XmlTokenSource& source, const StyleSheet& sheet, std::size_t text_box_depth) {
  return VmlReader(source, sheet, text_box_depth).read();
}

}  // namespace docx

// Pictures, shapes and text boxes: their items, anchored positions, and the floats that
// move text aside.
#include <algorithm>

#include "layout/fonts.h"
#include "layout/page_builder.h"

namespace docx::layout {

std::pair<double, double> PageBuilder::anchor_position(const ImageRef& image, double a, double b, double y0) const {
  const PageGeometry& g = geometry();
  double start = a, end = b;
  const std::string& h = image.h_relative;
  if (h == "page") {
    start = 0.0, end = g.width;
  } else if (h == "leftMargin" || h == "insideMargin") {
    start = 0.0, end = g.left;
  } else if (h == "rightMargin" || h == "outsideMargin") {
    start = g.width - g.right, end = g.width;
  }
  double x = start + image.h_offset;
  if (image.h_align) {
    const std::string& align = *image.h_align;
    x = align == "center" ? start + (end - start - image.width) / 2.0
        : align == "right" || align == "outside" ? end - image.width
                                                 : start;
  }
  const std::string& v = image.v_relative;
  double top = g.top, bottom = g.height - g.bottom;
  if (v == "page") {
    top = 0.0, bottom = g.height;
  } else if (v == "topMargin") {
    top = 0.0, bottom = g.top;
  } else if (v == "bottomMargin") {
    top = g.height - g.bottom, bottom = g.height;
  } else if (v == "paragraph" || v == "line") {
    top = y0, bottom = y0;
  }
  double y = top + image.v_offset;
  if (image.v_align) {
    const std::string& align = *image.v_align;
    y = align == "center" ? top + (bottom - top - image.height) / 2.0
        : align == "bottom" || align == "outside" ? bottom - image.height
                                                  : top;
  }
  return {x, y};
}

std::vector<DisplayItem> PageBuilder::picture_items(const ImageRef& image, std::uint32_t paragraph_index,
                                                    std::uint32_t image_index, double x, double y) {
  std::vector<DisplayItem> out;
  const bool indexed = !story_.header_footer;
  if (image.shape) {
    const ShapeStyle& style = *image.shape;
    ShapeItem shape;
    shape.x = x;
    shape.y = y;
    shape.width = image.width;
    shape.height = image.height;
    shape.geometry = style.geometry;
    if (style.fill) shape.fill = normalize_color(*style.fill, "#FFFFFF");
    if (style.stroke) shape.stroke = normalize_color(*style.stroke, "#000000");
    shape.stroke_width = style.stroke_width;
    shape.is_background = image.behind_text;
    if (indexed) {
      shape.paragraph_index = paragraph_index;
      shape.image_index = image_index;
    }
    shape.anchored = image.anchored;
    bool editable = false;
    if (image.text_box && indexed && !image.text_box->paragraphs.empty()) {
      editable = std::all_of(image.text_box->paragraphs.begin(), image.text_box->paragraphs.end(), [](const ParagraphInfo& p) {
        return p.index >= TEXT_BOX_PARAGRAPH_BASE && p.index < HEADER_FOOTER_PARAGRAPH_BASE;
      });
    }
    shape.editable_text = editable;
    out.emplace_back(std::move(shape));
    if (image.text_box) emit_text_box(out, image, paragraph_index, image_index, x, y, editable);
    return out;
  }
  std::shared_ptr<const std::string> url = pictures_.data_url(story_.part_name, image.rel_id);
  if (!url) return out;
  ImageItem picture;
  picture.data_url = std::move(url);
  picture.x = x;
  picture.y = y;
  picture.width = image.width;
  picture.height = image.height;
  picture.is_background = image.behind_text;
  if (indexed) {
    picture.paragraph_index = paragraph_index;
    picture.image_index = image_index;
  }
  picture.anchored = image.anchored;
  out.emplace_back(std::move(picture));
  return out;
}

void PageBuilder::emit_text_box(std::vector<DisplayItem>& out, const ImageRef& image, std::uint32_t paragraph_index,
                                std::uint32_t image_index, double x, double y, bool editable) {
  const TextBox& box = *image.text_box;
  const double width = std::max(image.width - box.inset_left - box.inset_right, 8.0);
  std::vector<LaidOutParagraph> paragraphs;
  for (const ParagraphInfo& paragraph : box.paragraphs) paragraphs.push_back(layout(paragraph, box.inset_left, width));
  const double content = stacked_height(paragraphs, story_.spacing_adds);
  const double free = std::max(image.height - box.inset_top - box.inset_bottom - content, 0.0);
  const double offset = box.v_anchor == "ctr" ? free / 2.0 : box.v_anchor == "b" ? free : 0.0;
  std::vector<DisplayItem> lines;
  std::optional<std::array<std::uint32_t, 2>> key;
  if (editable) key = std::array<std::uint32_t, 2>{paragraph_index, image_index};
  // Text of a box that cannot be edited carries no line metrics, so the caret stays out.
  std::vector<FloatingObject> saved_behind = std::move(behind_), saved_front = std::move(front_);
  behind_.clear();
  front_.clear();
  emit_stacked(lines, paragraphs, y + box.inset_top + offset, editable, key);
  for (DisplayItem& item : lines) {
    shift_item(item, x, 0.0);
    out.push_back(std::move(item));
  }
  // Pictures anchored inside the box travel with it.
  for (FloatingObject& object : behind_) {
    shift_item(object.item, x, 0.0);
    out.push_back(std::move(object.item));
  }
  for (FloatingObject& object : front_) {
    shift_item(object.item, x, 0.0);
    out.push_back(std::move(object.item));
  }
  behind_ = std::move(saved_behind);
  front_ = std::move(saved_front);
}

void PageBuilder::place_anchored(const ParagraphInfo& paragraph, double a, double b, double y0) {
  for (std::uint32_t i = 0; i < paragraph.images.size(); ++i) {
    const ImageRef& image = paragraph.images[i];
    if (!image.anchored) continue;
    const auto [x, y] = anchor_position(image, a, b, y0);
    for (DisplayItem& item : picture_items(image, paragraph.index, i, x, y)) {
      FloatingObject object{std::move(item), image.z_order, placements_++};
      (image.behind_text ? behind_ : front_).push_back(std::move(object));
    }
  }
}

void PageBuilder::register_floats(const ParagraphInfo& paragraph, double a, double b, double y0) {
  for (std::uint32_t i = 0; i < paragraph.images.size(); ++i) {
    const ImageRef& image = paragraph.images[i];
    const std::string& wrap = image.wrap;
    if (!image.anchored || (wrap != "square" && wrap != "tight" && wrap != "through" && wrap != "topAndBottom")) continue;
    const bool known = std::any_of(floats_.begin(), floats_.end(), [&](const FloatRecord& f) {
      return f.paragraph_index == paragraph.index && f.image_index == i;
    });
    if (known) continue;
    const auto [x, y] = anchor_position(image, a, b, y0);
    FloatRecord record;
    record.left = x - image.dist_left;
    record.right = x + image.width + image.dist_right;
    record.top = y - image.dist_top;
    record.bottom = y + image.height + image.dist_bottom;
    record.dist_left = image.dist_left;
    record.dist_right = image.dist_right;
    record.paragraph_index = paragraph.index;
    record.image_index = i;
    record.wrap_side = image.wrap_side;
    record.top_and_bottom = wrap == "topAndBottom";
    // Wrap polygons are fractions of the picture's box.
    if ((wrap == "tight" || wrap == "through") && image.wrap_polygon && image.wrap_polygon->size() > 2)
      for (const auto& [px, py] : *image.wrap_polygon)
        record.polygon.emplace_back(x + px * image.width, y + py * image.height);
    floats_.push_back(std::move(record));
  }
}

}  // namespace docx::layout

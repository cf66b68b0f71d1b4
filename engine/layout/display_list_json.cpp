#include "layout/display_list_json.h"

#include <type_traits>

#include "json/json_writer.h"
#include "layout/siphash.h"
#include "layout/number_text.h"

namespace docx::layout {
namespace {

using json::JsonWriter;

// Numbers through the layout's own shortest form, which is much cheaper than trying every
// precision and gives the same bytes natively and in WebAssembly.
void number(JsonWriter& w, std::string_view name, double value) { w.key(name).raw(json_number_text(value)); }

void write_border(JsonWriter& w, std::string_view name, const std::optional<BorderInfo>& border) {
  w.key(name);
  if (!border) {
    w.null();
    return;
  }
  w.begin_object();
  w.key("val").string(border->val);
  w.key("color").string(border->color);
  number(w, "sz_px", border->sz_px);
  number(w, "space", border->space);
  w.end_object();
}

void write_optional_index(JsonWriter& w, std::string_view name, const std::optional<std::uint32_t>& value) {
  if (value) w.key(name).unsigned_integer(*value);
}

void write(JsonWriter& w, const TextItem& item) {
  w.key("type").string("text");
  w.key("text").string(item.text);
  number(w, "x", item.x);
  number(w, "y", item.y);
  number(w, "width", item.width);
  number(w, "height", item.height);
  number(w, "font_size", item.font_size);
  w.key("font_family").string(item.font_family);
  w.key("font_weight").string(item.font_weight);
  w.key("font_style").string(item.font_style);
  w.key("color").string(item.color);
  w.key("align").string(item.align);
  w.key("paragraph_index").unsigned_integer(item.paragraph_index);
  w.key("line_index").unsigned_integer(item.line_index);
  w.key("is_last_line").boolean(item.is_last_line);
  number(w, "max_width", item.max_width);
  w.key("runs").begin_array();
  for (const TextItemRun& run : item.runs) {
    w.begin_object();
    w.key("text").string(run.text);
    w.key("bold").boolean(run.bold);
    w.key("italic").boolean(run.italic);
    w.key("underline").boolean(run.underline);
    w.key("color").string(run.color);
    w.key("font_size");
    if (run.font_size)
      w.raw(json_number_text(*run.font_size));
    else
      w.null();
    w.key("font_family").optional_string(run.font_family);
    number(w, "width", run.width);
    number(w, "x", run.x);
    w.key("start").unsigned_integer(run.start);
    w.end_object();
  }
  w.end_array();
  if (item.line) {
    const LineMetrics& line = *item.line;
    w.key("line").begin_object();
    w.key("start").unsigned_integer(line.start);
    w.key("end").unsigned_integer(line.end);
    number(w, "top", line.top);
    number(w, "space_extra", line.space_extra);
    number(w, "left", line.left);
    number(w, "right", line.right);
    if (line.text_box) {
      w.key("text_box").begin_array();
      w.unsigned_integer((*line.text_box)[0]).unsigned_integer((*line.text_box)[1]);
      w.end_array();
    }
    w.end_object();
  }
}

void write(JsonWriter& w, const TableCellItem& item) {
  w.key("type").string("table_cell");
  w.key("table_index").unsigned_integer(item.table_index);
  w.key("row").unsigned_integer(item.row);
  w.key("col").unsigned_integer(item.col);
  number(w, "x", item.x);
  number(w, "y", item.y);
  number(w, "width", item.width);
  number(w, "height", item.height);
  w.key("text").string("");
  w.key("lines").begin_array().end_array();
  w.key("is_header").boolean(item.is_header);
  w.key("bg_color").optional_string(item.bg_color);
  w.key("color").string(item.color);
  number(w, "font_size", item.font_size);
  w.key("font_family").string(item.font_family);
  w.key("font_weight").string(item.font_weight);
  w.key("align").string(item.align);
  w.key("border_color").string(item.border_color);
  w.key("borders").begin_object();
  write_border(w, "top", item.borders.top);
  write_border(w, "left", item.borders.left);
  write_border(w, "bottom", item.borders.bottom);
  write_border(w, "right", item.borders.right);
  w.end_object();
}

void write(JsonWriter& w, const LineItem& item) {
  w.key("type").string("line");
  number(w, "x1", item.x1);
  number(w, "y1", item.y1);
  number(w, "x2", item.x2);
  number(w, "y2", item.y2);
  w.key("color").string(item.color);
  number(w, "line_width", item.line_width);
}

void write(JsonWriter& w, const ImageItem& item) {
  w.key("type").string("image");
  w.key("data_url").string(item.data_url ? std::string_view(*item.data_url) : std::string_view());
  number(w, "x", item.x);
  number(w, "y", item.y);
  number(w, "width", item.width);
  number(w, "height", item.height);
  w.key("is_background").boolean(item.is_background);
  number(w, "opacity", 1.0);
  write_optional_index(w, "paragraph_index", item.paragraph_index);
  write_optional_index(w, "image_index", item.image_index);
  w.key("anchored").boolean(item.anchored);
}

void write(JsonWriter& w, const ShapeItem& item) {
  w.key("type").string("shape");
  number(w, "x", item.x);
  number(w, "y", item.y);
  number(w, "width", item.width);
  number(w, "height", item.height);
  w.key("geometry").string(item.geometry);
  w.key("fill").optional_string(item.fill);
  w.key("stroke").optional_string(item.stroke);
  number(w, "stroke_width", item.stroke_width);
  w.key("is_background").boolean(item.is_background);
  write_optional_index(w, "paragraph_index", item.paragraph_index);
  write_optional_index(w, "image_index", item.image_index);
  w.key("anchored").boolean(item.anchored);
  w.key("editable_text").boolean(item.editable_text);
}

void write(JsonWriter& w, const WatermarkItem& item) {
  w.key("type").string("watermark");
  w.key("text").string(item.text);
  number(w, "x", item.x);
  number(w, "y", item.y);
  number(w, "opacity", item.opacity);
  number(w, "font_size", item.font_size);
  w.key("color").string("#64748B");
  number(w, "rotation_deg", -30.0);
}

}  // namespace

std::string page_json(const DisplayPage& page) {
  JsonWriter w;
  w.begin_object();
  w.key("page_number").unsigned_integer(page.page_number);
  number(w, "width", page.width);
  number(w, "height", page.height);
  number(w, "margin_left", page.margin_left);
  number(w, "margin_right", page.margin_right);
  number(w, "printable_width", page.printable_width);
  w.key("bg_color").string(page.bg_color);
  w.key("items").begin_array();
  for (const DisplayItem& item : page.items) {
    w.begin_object();
    std::visit([&](const auto& value) { write(w, value); }, item);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

std::uint64_t page_fingerprint(const std::string& page_text) {
  return siphash13_with_suffix(page_text, 0xFF);
}

std::string unchanged_page_stub(std::uint32_t page_number) {
  return "{\"page_number\":" + std::to_string(page_number) + ",\"unchanged\":true}";
}

std::string display_list_json(double page_width, double page_height, const std::vector<std::string_view>& page_texts) {
  std::size_t size = 96;
  for (std::string_view text : page_texts) size += text.size() + 1;
  std::string out;
  out.reserve(size);
  out.append("{\"total_pages\":").append(std::to_string(page_texts.size()));
  out.append(",\"page_width\":").append(shortest_number(page_width));
  out.append(",\"page_height\":").append(shortest_number(page_height));
  out.append(",\"pages\":[");
  for (std::size_t i = 0; i < page_texts.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(page_texts[i]);
  }
  out.append("]}");
  return out;
}

}  // namespace docx::layout

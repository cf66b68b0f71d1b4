/*
 * Turns laid-out pages into compact JSON and joins page texts into the outer record. page_json
 * visits each item, and the write overload for its kind appends the fields through PageText into a
 * TextBuffer reused by the thread. PageText keeps no nesting state: commas are decided from the
 * last byte written, so the order of key, separate, open and value calls is what keeps the text
 * valid. page_fingerprint hashes the finished text, which makes key order and number form part of
 * a page's identity. display_list_json then copies ready page texts or stubs in as they are.
 */
#include "layout/display_list_json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <type_traits>

#include "json/json_writer.h"
#include "layout/siphash.h"
#include "layout/number_text.h"

namespace docx::layout {
namespace {

// A growable byte buffer whose appends inline: in WebAssembly std::string's appends are
// out-of-line library calls, and a page text is made of tens of thousands of small pieces.
class TextBuffer {
 public:
  // Makes space for size more bytes and returns where they go, without counting them as written;
  // advance does that. The pointer holds until the buffer next grows.
  char* room(std::size_t size) {
    if (capacity_ - size_ < size) grow(size);
    return data_.get() + size_;
  }
  // Must not exceed what the last room call reserved, since nothing is checked here.
  void advance(std::size_t size) { size_ += size; }
  void append(const char* text, std::size_t size) {
    std::memcpy(room(size), text, size);
    size_ += size;
  }
  void push_back(char c) { *room(1) = c; ++size_; }
  // The zero byte for an empty buffer lets separate treat it as having nothing to divide.
  char back() const { return size_ == 0 ? '\0' : data_[size_ - 1]; }
  // Keeps the allocation, so later pages seldom need to grow it.
  void clear() { size_ = 0; }
  std::string str() const { return std::string(data_.get(), size_); }

 private:
  void grow(std::size_t size) {
    // Doubling keeps repeated appends cheap, and size_ + size covers a piece larger than that. The
    // first growth gives at least 65536 bytes; a full 65536-byte buffer asked for 100 more goes to
    // 131072.
    const std::size_t capacity = std::max({capacity_ * 2, size_ + size, std::size_t{1} << 16});
    auto data = std::make_unique<char[]>(capacity);
    // Before the first growth data_ is null, and memcpy must not be given a null pointer.
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Every record here has a fixed key order, so the page text is appended field by field into
// one buffer: no generic writer state, no per-value strings.
class PageText {
 public:
  explicit PageText(TextBuffer& out) : out_(out) {}

  // A member name, after a comma unless it opens its record.
  PageText& key(std::string_view name) {
    separate();
    out_.push_back('"');
    // Names go in without escaping, so they must be plain text with no quotes, backslashes or
    // control characters.
    out_.append(name.data(), name.size());
    out_.append("\":", 2);
    return *this;
  }
  // Numbers through the layout's own shortest form, which is much cheaper than trying every
  // precision and gives the same bytes natively and in WebAssembly.
  void number(double value) { out_.advance(write_json_number_text(value, out_.room(kNumberTextCapacity))); }
  void number(std::string_view name, double value) { key(name).number(value); }
  void string(std::string_view value) {
    json::quoted_pieces(value, [this](const char* piece, std::size_t size) { out_.append(piece, size); });
  }
  void string(std::string_view name, std::string_view value) { key(name).string(value); }
  // Keeps the key and writes null for an empty value, where write_optional_index drops the member.
  void optional_string(std::string_view name, const std::optional<std::string>& value) {
    key(name);
    if (value)
      string(*value);
    else
      null();
  }
  void unsigned_integer(std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so 24 bytes are enough and to_chars cannot run out
    // of space.
    char* at = out_.room(24);
    out_.advance(static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at));
  }
  void unsigned_integer(std::string_view name, std::uint64_t value) { key(name).unsigned_integer(value); }
  void boolean(std::string_view name, bool value) {
    key(name);
    if (value)
      out_.append("true", 4);
    else
      out_.append("false", 5);
  }
  void null() { out_.append("null", 4); }
  // An array element or a container opening: a comma unless it is the first.
  void separate() {
    // After '{' or '[' the next piece is the first, so no comma; after a finished value, such as
    // the 5 in "x":5, one is added. Calling this between a key and its value would put a comma
    // after the colon.
    const char last = out_.back();
    if (last != '\0' && last != '{' && last != '[') out_.push_back(',');
  }
  // Adds no comma itself: a member's container follows key, and an array element follows separate.
  void open(char bracket) { out_.push_back(bracket); }
  void close(char bracket) { out_.push_back(bracket); }

 private:
  TextBuffer& out_;
};

// A missing border still writes its key, with null, so the four sides are present in each cell's
// record.
void write_border(PageText& w, std::string_view name, const std::optional<BorderInfo>& border) {
  w.key(name);
  if (!border) {
    w.null();
    return;
  }
  w.open('{');
  w.string("val", border->val);
  w.string("color", border->color);
  w.number("sz_px", border->sz_px);
  w.number("space", border->space);
  w.close('}');
}

void write_optional_index(PageText& w, std::string_view name, const std::optional<std::uint32_t>& value) {
  if (value) w.unsigned_integer(name, *value);
}

void write(PageText& w, const TextItem& item) {
  w.string("type", "text");
  w.string("text", item.text);
  w.number("x", item.x);
  w.number("y", item.y);
  w.number("width", item.width);
  w.number("height", item.height);
  w.number("font_size", item.font_size);
  w.string("font_family", item.font_family);
  w.string("font_weight", item.font_weight);
  w.string("font_style", item.font_style);
  w.string("color", item.color);
  w.string("align", item.align);
  w.unsigned_integer("paragraph_index", item.paragraph_index);
  w.unsigned_integer("line_index", item.line_index);
  w.boolean("is_last_line", item.is_last_line);
  w.number("max_width", item.max_width);
  w.key("runs").open('[');
  for (const TextItemRun& run : item.runs) {
    // The first run follows '[' and gets no comma; the next follows the '}' of the one before and
    // gets one.
    w.separate();
    w.open('{');
    w.string("text", run.text);
    w.boolean("bold", run.bold);
    w.boolean("italic", run.italic);
    w.boolean("underline", run.underline);
    w.string("color", run.color);
    w.key("font_size");
    if (run.font_size)
      w.number(*run.font_size);
    else
      w.null();
    w.optional_string("font_family", run.font_family);
    w.number("width", run.width);
    w.number("x", run.x);
    w.unsigned_integer("start", run.start);
    // Written only when set, so runs without it read as before.
    if (run.kerning) w.boolean("kerning", true);
    w.close('}');
  }
  w.close(']');
  // The metrics are optional as a whole: without them the "line" key is absent, not null.
  if (item.line) {
    const LineMetrics& line = *item.line;
    w.key("line").open('{');
    w.unsigned_integer("start", line.start);
    w.unsigned_integer("end", line.end);
    w.number("top", line.top);
    w.number("space_extra", line.space_extra);
    w.number("left", line.left);
    w.number("right", line.right);
    if (line.text_box) {
      w.key("text_box").open('[');
      // The first number directly follows '[', so only the second needs separate.
      w.unsigned_integer((*line.text_box)[0]);
      w.separate();
      w.unsigned_integer((*line.text_box)[1]);
      w.close(']');
    }
    w.close('}');
  }
}

void write(PageText& w, const TableCellItem& item) {
  w.string("type", "table_cell");
  w.unsigned_integer("table_index", item.table_index);
  w.unsigned_integer("row", item.row);
  w.unsigned_integer("col", item.col);
  w.number("x", item.x);
  w.number("y", item.y);
  w.number("width", item.width);
  w.number("height", item.height);
  // TableCellItem holds no text, so "text" and "lines" are written empty for every cell.
  w.string("text", "");
  w.key("lines").open('[');
  w.close(']');
  w.boolean("is_header", item.is_header);
  w.optional_string("bg_color", item.bg_color);
  w.string("color", item.color);
  w.number("font_size", item.font_size);
  w.string("font_family", item.font_family);
  w.string("font_weight", item.font_weight);
  w.string("align", item.align);
  w.string("border_color", item.border_color);
  w.key("borders").open('{');
  write_border(w, "top", item.borders.top);
  write_border(w, "left", item.borders.left);
  write_border(w, "bottom", item.borders.bottom);
  write_border(w, "right", item.borders.right);
  w.close('}');
}

void write(PageText& w, const LineItem& item) {
  w.string("type", "line");
  w.number("x1", item.x1);
  w.number("y1", item.y1);
  w.number("x2", item.x2);
  w.number("y2", item.y2);
  w.string("color", item.color);
  w.number("line_width", item.line_width);
}

void write(PageText& w, const ImageItem& item) {
  w.string("type", "image");
  // A null picture pointer becomes an empty string, so the key stays and the pointer is not
  // dereferenced.
  w.string("data_url", item.data_url ? std::string_view(*item.data_url) : std::string_view());
  w.number("x", item.x);
  w.number("y", item.y);
  w.number("width", item.width);
  w.number("height", item.height);
  w.boolean("is_background", item.is_background);
  // ImageItem has no opacity field; the record gets a constant.
  w.number("opacity", 1.0);
  write_optional_index(w, "paragraph_index", item.paragraph_index);
  write_optional_index(w, "image_index", item.image_index);
  w.boolean("anchored", item.anchored);
}

void write(PageText& w, const ShapeItem& item) {
  w.string("type", "shape");
  w.number("x", item.x);
  w.number("y", item.y);
  w.number("width", item.width);
  w.number("height", item.height);
  w.string("geometry", item.geometry);
  w.optional_string("fill", item.fill);
  w.optional_string("stroke", item.stroke);
  w.number("stroke_width", item.stroke_width);
  w.boolean("is_background", item.is_background);
  write_optional_index(w, "paragraph_index", item.paragraph_index);
  write_optional_index(w, "image_index", item.image_index);
  w.boolean("anchored", item.anchored);
  w.boolean("editable_text", item.editable_text);
}

void write(PageText& w, const WatermarkItem& item) {
  w.string("type", "watermark");
  w.string("text", item.text);
  w.number("x", item.x);
  w.number("y", item.y);
  w.number("opacity", item.opacity);
  w.number("font_size", item.font_size);
  // Colour and rotation are fixed here, not stored in WatermarkItem, so changing them alters the
  // text and fingerprint of each page with a watermark.
  w.string("color", "#64748B");
  w.number("rotation_deg", -30.0);
}

}  // namespace

std::string page_json(const DisplayPage& page) {
  // Written into a buffer kept between pages, then copied once at its exact size: the page
  // texts are kept for the next layout, so they should not carry spare capacity.
  thread_local TextBuffer buffer;
  // The buffer still holds the thread's previous page, which would otherwise come out in front of
  // this one.
  buffer.clear();
  PageText w(buffer);
  w.open('{');
  w.unsigned_integer("page_number", page.page_number);
  w.number("width", page.width);
  w.number("height", page.height);
  w.number("margin_left", page.margin_left);
  w.number("margin_right", page.margin_right);
  w.number("printable_width", page.printable_width);
  w.string("bg_color", page.bg_color);
  w.key("items").open('[');
  for (const DisplayItem& item : page.items) {
    w.separate();
    w.open('{');
    // Overload resolution picks the write for the held type, so a new DisplayItem kind does not
    // compile until it has one.
    std::visit([&](const auto& value) { write(w, value); }, item);
    w.close('}');
  }
  w.close(']');
  w.close('}');
  return buffer.str();
}

// Works on the text, not the items: any change to key order, number form or optional members gives
// pages new fingerprints.
std::uint64_t page_fingerprint(const std::string& page_text) {
  return siphash13_with_suffix(page_text, 0xFF);
}

// A complete JSON object, so it can stand in for a page's full text in display_list_json.
std::string unchanged_page_stub(std::uint32_t page_number) {
  return "{\"page_number\":" + std::to_string(page_number) + ",\"unchanged\":true}";
}

// Page texts are copied in unchecked, so each must be a complete JSON value and its storage must
// outlive the call. total_pages counts the entries given, stubs included; an empty list gives
// "pages":[].
std::string display_list_json(double page_width, double page_height, const std::vector<std::string_view>& page_texts) {
  // The fixed pieces take 56 bytes, leaving 40 for the three numbers; the extra byte per page is
  // for its comma. A longer number would only cost a reallocation.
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

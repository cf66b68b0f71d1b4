/*
 * Plain value types that carry a finished page from the layout to the JSON writer. A DisplayPage
 * owns a list of DisplayItem variants, and code that handles them picks the kind with std::visit.
 * Positions are page coordinates, held by the items and again by text runs and line metrics, so
 * shift_item has to move them together. Equality compares stored values, except that picture text
 * is compared by pointer.
 */
#pragma once
// The drawing items of a laid-out page, in the six kinds the page painter knows.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/model_types.h"

namespace docx::layout {

struct TextItemRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::string color;
  // Empty is written as null in the page JSON, as is an empty font_family.
  std::optional<double> font_size;
  std::optional<std::string> font_family;
  double width = 0.0;
  double x = 0.0;
  std::uint32_t start = 0;
  bool is_tab = false;  // not written; a tab run's text is one tab character
  bool kerning = false;  // measured (and to be painted) with the font's pair kerning
  bool operator==(const TextItemRun&) const = default;
};

struct LineMetrics {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  double top = 0.0;
  double space_extra = 0.0;
  double left = 0.0;
  double right = 0.0;
  // When empty, the JSON leaves the member out; otherwise it is a two-number array.
  std::optional<std::array<std::uint32_t, 2>> text_box;
  bool operator==(const LineMetrics&) const = default;
};

struct TextItem {
  std::string text;
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  double font_size = 0.0;
  std::string font_family;
  std::string font_weight = "400";
  std::string font_style = "normal";
  std::string color = "#000000";
  std::string align;
  std::uint32_t paragraph_index = 0;
  std::uint32_t line_index = 0;
  bool is_last_line = false;
  double max_width = 0.0;
  std::vector<TextItemRun> runs;
  // Without it the JSON has no "line" member, and shifting moves just the item and its runs.
  std::optional<LineMetrics> line;
  bool operator==(const TextItem&) const = default;
};

struct TableCellItem {
  std::uint32_t table_index = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  bool is_header = false;
  std::optional<std::string> bg_color;
  std::string color;
  double font_size = 0.0;
  std::string font_family;
  std::string font_weight = "400";
  std::string align;
  std::string border_color;
  CellBorders borders;
  bool operator==(const TableCellItem& other) const;
};

// Held as two end points instead of a box, so shifting must move both.
struct LineItem {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  std::string color;
  double line_width = 1.0;
  bool operator==(const LineItem&) const = default;
};

struct ImageItem {
  // Shared by every page and layout that shows it; equal items share the same text.
  std::shared_ptr<const std::string> data_url;
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  bool is_background = false;
  // An empty index is left out of the JSON, unlike the optional colours of cells and shapes, which
  // become null.
  std::optional<std::uint32_t> paragraph_index;
  std::optional<std::uint32_t> image_index;
  bool anchored = false;
  // Compares data_url by address: the same characters in two separate strings make the items
  // unequal.
  bool operator==(const ImageItem&) const = default;
};

struct ShapeItem {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  std::string geometry;
  std::optional<std::string> fill;
  std::optional<std::string> stroke;
  double stroke_width = 0.0;
  bool is_background = false;
  std::optional<std::uint32_t> paragraph_index;
  std::optional<std::uint32_t> image_index;
  bool anchored = false;
  bool editable_text = false;
  bool operator==(const ShapeItem&) const = default;
};

// The layout sets font_size to 9% of the first section's page width, held between 48 and 84: a
// width of 816 gives 73.44, and 400 gives 48.
struct WatermarkItem {
  std::string text;
  double x = 0.0, y = 0.0;
  double opacity = 0.2;
  double font_size = 48.0;
  bool operator==(const WatermarkItem&) const = default;
};

using DisplayItem = std::variant<TextItem, TableCellItem, LineItem, ImageItem, ShapeItem, WatermarkItem>;

struct DisplayPage {
  std::uint32_t page_number = 1;
  double width = 0.0, height = 0.0;
  double margin_left = 0.0, margin_right = 0.0;
  double printable_width = 0.0;
  std::string bg_color = "#FFFFFF";
  // Order matters: the layout puts the background picture and behind-text pictures at the front,
  // and floating pictures that go over the text at the end.
  std::vector<DisplayItem> items;
  bool operator==(const DisplayPage&) const = default;
};

// Moves an item by (dx, dy), line metrics and runs included.
void shift_item(DisplayItem& item, double dx, double dy);

}  // namespace docx::layout

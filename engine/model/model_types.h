#pragma once
// The document model records: resolved, flat values for paragraphs, runs, pictures and
// tables. Lengths are CSS pixels (96 per inch), spacing and font sizes points. An absent
// optional is written as null by the JSON views. The model is rebuilt from the parts after
// every edit; nothing here is edited in place.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace docx {

// Paragraph index spaces: body and cell paragraphs from 0, text-box paragraphs from 2^24,
// header and footer paragraphs from 2^25 + slot × 65,536 + position in the part, footnote
// paragraphs from 2^30 and endnote paragraphs from 2^30 + 2^28, each + position in its part.
// The header and footer slots end below the notes: a package holds fewer parts than slots.
inline constexpr std::uint32_t TEXT_BOX_PARAGRAPH_BASE = 16'777'216;
inline constexpr std::uint32_t HEADER_FOOTER_PARAGRAPH_BASE = 33'554'432;
inline constexpr std::uint32_t HEADER_FOOTER_SLOT_SIZE = 65'536;
inline constexpr std::uint32_t FOOTNOTE_PARAGRAPH_BASE = 1'073'741'824;
inline constexpr std::uint32_t ENDNOTE_PARAGRAPH_BASE = 1'342'177'280;
inline constexpr std::uint32_t NOTE_PARAGRAPH_CAPACITY = ENDNOTE_PARAGRAPH_BASE - FOOTNOTE_PARAGRAPH_BASE;

inline constexpr bool is_header_footer_paragraph(std::uint32_t index) {
  return index >= HEADER_FOOTER_PARAGRAPH_BASE && index < FOOTNOTE_PARAGRAPH_BASE;
}
inline constexpr bool is_note_paragraph(std::uint32_t index) { return index >= FOOTNOTE_PARAGRAPH_BASE; }

struct BorderInfo {
  std::string val;    // lower-cased
  std::string color;  // as written, "" when absent
  double sz_px = 0.0;
  double space = 0.0;  // pt
  bool operator==(const BorderInfo&) const = default;
};

struct ParagraphBorders {
  std::optional<BorderInfo> top, bottom, left, right;
  bool operator==(const ParagraphBorders&) const = default;
};

// One run as displayed: its text and fully resolved formatting. Also the list label.
struct RunInfo {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::string color;  // "" when none
  std::optional<double> font_size;
  std::optional<std::string> font_family;
  bool kerning = false;  // pairs are kerned: the size is at least the run's w:kern
  bool operator==(const RunInfo&) const = default;
};

// A PAGE or NUMPAGES field; start and end are code-point offsets of its displayed result.
struct PageField {
  std::string kind;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool section_pages = false;  // SECTIONPAGES, reported as NUMPAGES: the pages of its section
  bool operator==(const PageField&) const = default;
};

// A footnote or endnote reference mark at a text offset, drawn raised but not part of the
// text. In the body it names its note; inside a note (`own`) it shows that note's number.
struct NoteMark {
  bool endnote = false;
  bool own = false;
  std::string id;
  std::uint32_t offset = 0;
  bool custom = false;  // customMarkFollows: the text after it is the mark, no number
  std::string text;     // the number as shown, once numbered
  bool operator==(const NoteMark&) const = default;
};

struct ShapeStyle {
  std::string geometry = "rect";
  std::optional<std::string> fill;    // six upper-case hex digits
  std::optional<std::string> stroke;
  double stroke_width = 0.0;          // px
  bool operator==(const ShapeStyle&) const = default;
};

struct ParagraphInfo;

struct TextBox {
  std::vector<ParagraphInfo> paragraphs;
  double inset_left = 9.6, inset_top = 4.8, inset_right = 9.6, inset_bottom = 4.8;
  std::string v_anchor = "t";
  bool operator==(const TextBox&) const = default;
};

// A picture, drawn shape or text box, from DrawingML or VML.
struct ImageRef {
  std::string rel_id;
  double width = 0.0, height = 0.0;
  bool anchored = false;
  bool behind_text = false;
  std::string h_relative = "column";
  double h_offset = 0.0;
  std::optional<std::string> h_align;
  std::string v_relative = "paragraph";
  double v_offset = 0.0;
  std::optional<std::string> v_align;
  std::string wrap = "inline";
  std::string wrap_side = "bothSides";
  double dist_top = 0.0, dist_bottom = 0.0, dist_left = 0.0, dist_right = 0.0;
  std::uint32_t offset = 0;  // code points of the paragraph text before the anchor
  std::uint32_t doc_pr_id = 0;
  std::string alt;
  std::optional<ShapeStyle> shape;
  std::optional<TextBox> text_box;
  bool vml = false;
  std::int64_t z_order = 0;
  std::optional<std::vector<std::pair<double, double>>> wrap_polygon;
  bool operator==(const ImageRef&) const = default;
};

// A tab stop: kind "left", "center", "right", "decimal" or "bar" ("clear" only while styles
// and direct formatting are merged); position in px from the paragraph's left edge (the
// column's, not the indent's); leader "none", "dot", "hyphen", "underscore", "heavy" or
// "middleDot".
struct TabStop {
  std::string kind = "left";
  double position = 0.0;
  std::string leader = "none";
  bool operator==(const TabStop&) const = default;
};

// A large first letter (framePr dropCap): its paragraph holds the letter, which stands
// beside the first `lines` lines of the next paragraph ("drop") or in the margin ("margin").
struct DropCap {
  bool in_margin = false;
  std::uint32_t lines = 1;
  double space = 0.0;  // px between the letter and the text (hSpace)
  bool operator==(const DropCap&) const = default;
};

// A positional tab (ptab): the tab character at `offset` goes to the left edge, the centre
// or the right edge of the margins or of the indents.
struct PositionalTab {
  std::uint32_t offset = 0;
  std::string alignment = "left";
  std::string relative_to = "margin";
  std::string leader = "none";
  bool operator==(const PositionalTab&) const = default;
};

// Where a paragraph's XML lies: [begin, end) bytes of its whole p element in its part.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

struct ParagraphInfo {
  std::uint32_t index = 0;
  std::string text;
  std::string style;
  bool is_heading = false;
  std::optional<std::uint32_t> outline_level;
  std::uint32_t run_count = 0;
  std::string align = "left";
  std::string color;
  bool bold = false;
  bool italic = false;
  std::optional<double> font_size;
  std::optional<std::string> font_family;
  double indent_left = 0.0, indent_first_line = 0.0, indent_right = 0.0;
  double space_before = 0.0, space_after = 0.0;
  std::optional<double> line_spacing;
  ParagraphBorders borders;
  std::vector<RunInfo> runs;
  std::optional<RunInfo> list_label;
  std::optional<double> line_exact, line_at_least;
  bool keep_next = false, keep_lines = false, page_break_before = false;
  bool widow_control = true, contextual_spacing = false;
  bool spacing_resolved = true;
  bool section_break_after = false;
  std::vector<ImageRef> images;
  std::vector<PageField> fields;

  // Not part of the JSON record.
  std::vector<NoteMark> note_marks;
  ByteRange source;           // the p element in its part
  bool ends_section = false;  // its pPr holds a sectPr
  std::vector<TabStop> tab_stops;  // by position, styles and direct formatting merged
  double default_tab_stop = 48.0;  // px, the grid after the last stop
  // A page break that ends the paragraph takes its mark to the next page (settings compat).
  bool split_page_break_mark = false;
  std::vector<PositionalTab> positional_tabs;
  std::optional<std::string> shading;  // fill colour of the paragraph, six hex digits
  std::optional<DropCap> drop_cap;
  bool operator==(const ParagraphInfo&) const = default;
};

struct CellMargins {
  std::optional<double> top, left, bottom, right;
  bool operator==(const CellMargins&) const = default;
};

struct CellBorders {
  std::optional<BorderInfo> top, left, bottom, right;
  bool operator==(const CellBorders&) const = default;
};

struct TableBorders {
  std::optional<BorderInfo> top, left, bottom, right, inside_h, inside_v;
  bool operator==(const TableBorders&) const = default;
};

struct TableCellInfo {
  std::string text;
  std::optional<std::string> bg_color;
  std::string color;
  std::string align = "left";
  bool bold = false;
  bool italic = false;
  double font_size = 9.5;
  std::string font_family;
  std::string border_color;
  CellBorders borders;
  // Also holds the paragraphs of tables nested in the cell, in reading order.
  std::vector<ParagraphInfo> paragraphs;
  std::optional<std::string> valign;
  CellMargins margins;
  std::uint32_t grid_span = 1;
  std::optional<std::string> v_merge;

  // Not part of the JSON record: the preferred width (tcW), a length or a percentage of the table.
  std::optional<double> width_px;
  std::optional<double> width_percent;
  bool operator==(const TableCellInfo&) const = default;
};

struct TableRowInfo {
  std::vector<TableCellInfo> cells;
  bool is_header = false;
  std::optional<double> height_px;
  std::optional<std::string> height_rule;
  bool cant_split = false;
  std::uint32_t grid_before = 0;
  std::uint32_t grid_after = 0;  // not part of the JSON record
  bool operator==(const TableRowInfo&) const = default;
};

struct TableInfo {
  std::uint32_t index = 0;
  std::vector<std::vector<std::string>> rows;  // cell texts
  std::vector<TableRowInfo> rich_rows;
  std::vector<double> grid_cols;  // twips, as written
  bool header_row = false;
  TableBorders borders;
  CellMargins cell_margins;
  std::optional<double> tbl_width;   // px
  std::optional<double> tbl_indent;  // px

  // Not part of the JSON record.
  std::string style_id;
  ByteRange source;  // the tbl element in its part
  std::optional<double> width_percent;  // tblW as a percentage of the room between the margins
  bool fixed_layout = false;            // tblLayout fixed: the grid as written, never shrunk
  bool operator==(const TableInfo&) const = default;
};

// One element of a story, in document order.
using BodyElement = std::variant<ParagraphInfo, TableInfo>;

}  // namespace docx

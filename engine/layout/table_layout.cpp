// Tables: the grid, cell margins and borders, vertical merges, row heights, and placement
// row by row over pages with repeated header rows.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "layout/fonts.h"
#include "layout/page_builder.h"

namespace docx::layout {
namespace {

std::optional<BorderInfo> usable(const std::optional<BorderInfo>& border) {
  if (!border || border->val.empty() || border->val == "none" || border->val == "nil") return std::nullopt;
  return border;
}

std::optional<BorderInfo> side(const std::optional<BorderInfo>& own, const std::optional<BorderInfo>& fallback) {
  if (auto mine = usable(own)) return mine;
  return usable(fallback);
}

// A zero given at a nearer level counts as a value: a cell margin of 0 wins over a table margin of
// 7.2. The fallback is used when neither is set.
double margin(const std::optional<double>& cell, const std::optional<double>& table, double fallback) {
  return cell ? *cell : table ? *table : fallback;
}

// Thousands grouped with points, as the interface writes numbers.
std::string grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  // Works from the right so that an insertion does not move the places still to come: 1234567
  // becomes 1234.567 with at = 7, then 1.234.567 with at = 4, and the loop stops at 1.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ".");
  return digits;
}

// Reports the first table over either limit, by its place among the tables of this list, counted
// from 1; nullopt means that all fit. Columns are the larger of the grid's length and the longest
// row's cell count, so a table without a grid is measured too.
std::optional<std::string> oversized(const std::vector<BodyElement>& elements, std::string_view where) {
  std::size_t number = 0;
  for (const BodyElement& element : elements) {
    const auto* table = std::get_if<TableInfo>(&element);
    if (table == nullptr) continue;
    ++number;
    std::size_t columns = table->grid_cols.size(), cells = 0;
    for (const TableRowInfo& row : table->rich_rows) {
      columns = std::max(columns, row.cells.size());
      cells += row.cells.size();
    }
    if (columns <= kMaxTableColumns && cells <= kMaxTableCells) continue;
    return "La tabla " + std::to_string(number) + std::string(where) + " tiene " + grouped(columns) + " columnas y " +
           grouped(cells) + " celdas; el editor solo muestra tablas de hasta " + grouped(kMaxTableColumns) +
           " columnas y " + grouped(kMaxTableCells) + " celdas.";
  }
  return std::nullopt;
}

double width_of(const std::optional<BorderInfo>& border) { return border ? border->sz_px : 0.0; }

}  // namespace

std::optional<std::string> oversized_table_message(const std::vector<BodyElement>& body, const DocumentInfo& info) {
  if (auto message = oversized(body, "")) return message;
  for (const auto* story : {&info.default_header, &info.first_header})
    if (*story)
      if (auto message = oversized((*story)->elements, " del encabezado")) return message;
  for (const auto* story : {&info.default_footer, &info.first_footer})
    if (*story)
      if (auto message = oversized((*story)->elements, " del pie de página")) return message;
  return std::nullopt;
}

// Column widths from the cells' preferred widths, for a table written without a grid: the
// row with the most columns decides; cells without a width share what is left.
std::vector<double> widths_from_cells(const TableInfo& table, double table_width) {
  const TableRowInfo* widest = nullptr;
  std::size_t most = 0;
  for (const TableRowInfo& row : table.rich_rows) {
    std::size_t columns = row.grid_before;
    for (const TableCellInfo& cell : row.cells) columns += std::max<std::uint32_t>(cell.grid_span, 1);
    // Strictly more, so among rows of equal length the first one decides. If no row has a column,
    // none is chosen and the result is empty.
    if (columns > most) most = columns, widest = &row;
  }
  std::vector<double> widths;
  if (widest == nullptr) return widths;
  std::vector<std::optional<double>> wanted(widest->grid_before);
  for (const TableCellInfo& cell : widest->cells) {
    std::optional<double> width = cell.width_px;
    if (!width && cell.width_percent) width = table_width * *cell.width_percent / 100.0;
    const std::uint32_t span = std::max<std::uint32_t>(cell.grid_span, 1);
    // A spanning cell's width is divided evenly over its columns: 200 px over a span of 2 asks for
    // 100 in each.
    for (std::uint32_t k = 0; k < span; ++k) wanted.push_back(width ? std::optional<double>(*width / span) : std::nullopt);
  }
  double given = 0.0;
  std::size_t open = 0;
  for (const auto& w : wanted) {
    if (w) given += *w;
    else ++open;
  }
  // In a 600 px table with one column of 200 and two open ones, each open column gets 200. When
  // the given widths already exceed the table, the open ones get 0 and not a negative width.
  const double share = open > 0 ? std::max(table_width - given, 0.0) / static_cast<double>(open) : 0.0;
  for (const auto& w : wanted) widths.push_back(w ? *w : share);
  return widths;
}

namespace {

bool any_cell_width(const TableInfo& table) {
  for (const TableRowInfo& row : table.rich_rows)
    for (const TableCellInfo& cell : row.cells)
      if (cell.width_px || cell.width_percent) return true;
  return false;
}

}  // namespace

// An autofit table written without a grid or cell widths: each column as wide as its widest
// content laid out on one line, with the cell margins.
std::vector<double> PageBuilder::content_widths(const TableInfo& table) {
  // Laying text out a million pixels wide keeps ordinary paragraphs from wrapping, so
  // natural_width measures the whole line.
  constexpr double kUnwrapped = 1e6;
  std::vector<double> widths;
  for (const TableRowInfo& row : table.rich_rows) {
    std::size_t grid = row.grid_before;
    for (const TableCellInfo& cell : row.cells) {
      const std::size_t span = std::max<std::uint32_t>(cell.grid_span, 1);
      double content = 0.0;
      for (const ParagraphInfo& paragraph : cell.paragraphs) {
        const LaidOutParagraph laid = layout(paragraph, 0.0, kUnwrapped);
        for (std::size_t k = 0; k < laid.lines.size(); ++k)
          content = std::max(content, laid.lines[k].natural_width + std::max(paragraph.indent_left, 0.0) +
                                          std::max(paragraph.indent_right, 0.0) +
                                          (k == 0 ? std::max(paragraph.indent_first_line, 0.0) : 0.0));
      }
      content += margin(cell.margins.left, table.cell_margins.left, 7.2) +
                 margin(cell.margins.right, table.cell_margins.right, 7.2);
      if (widths.size() < grid + span) widths.resize(grid + span, 0.0);
      // Widths only grow here, so each column ends as wide as its most demanding cell. A spanning
      // cell asks for equal shares: 90 px over 3 columns needs 30 in each.
      for (std::size_t k = 0; k < span; ++k) widths[grid + k] = std::max(widths[grid + k], content / static_cast<double>(span));
      grid += span;
    }
  }
  return widths;
}

// Works in passes that each need the one before: column widths, then every cell's text laid out at
// its width, then vertical merges, then row heights. The result points into the table and its
// cells without copying them, so the table must outlive it. Positions are those of the current
// column; a later move is made by shift_from.
PreparedTable PageBuilder::prepare_table(const TableInfo& table) {
  PreparedTable out;
  out.table = &table;
  const double printable = column_width();
  // A percentage width is of the room between the margins; a fixed length as written.
  std::optional<double> table_width;
  if (table.width_percent) table_width = printable * *table.width_percent / 100.0;
  else if (table.tbl_width && *table.tbl_width > 0.0) table_width = *table.tbl_width;
  std::vector<double> widths;
  for (double twips : table.grid_cols) widths.push_back(std::max(twips, 0.0) / 15.0);
  double sum = 0.0;
  for (double w : widths) sum += w;
  // A missing grid, or one of zeros, gives nothing to scale, so widths come from the cells: from
  // their content in an autofit table without cell widths, from the preferred widths otherwise.
  if (sum <= 0.0) {
    widths = !table.fixed_layout && !any_cell_width(table) ? content_widths(table)
                                                           : widths_from_cells(table, table_width.value_or(printable));
    sum = 0.0;
    for (double w : widths) sum += w;
    // Content wider than the room, or a table of a given width: the columns share it in
    // proportion to their content.
    if (sum > 0.0 && !table.fixed_layout && !any_cell_width(table) && (table_width || sum > printable)) {
      for (double& w : widths) w *= table_width.value_or(printable) / sum;
      sum = table_width.value_or(printable);
    }
  }
  // Starting at 1 keeps the divisions by count defined for a table with no columns or cells. A row
  // with more cells than the grid raises it, and the columns the grid lacks each get printable /
  // count further down.
  std::size_t count = std::max<std::size_t>(widths.size(), 1);
  for (const TableRowInfo& row : table.rich_rows) count = std::max<std::size_t>(count, row.grid_before + row.cells.size());
  if (sum > 0.0) {
    // With 624 px of room and a grid adding up to 600, a 50 % table scales each column by 312 /
    // 600 = 0.52. Other autofit tables shrink only when more than 5 % over the room: 650 px stays,
    // 700 is brought down to 624.
    if (table.width_percent && !table.fixed_layout) {
      for (double& w : widths) w *= *table_width / sum;
    } else if (sum > 1.05 * printable && !table.fixed_layout) {
      for (double& w : widths) w *= printable / sum;
    }
  } else {
    widths.clear();
  }
  while (widths.size() < count) widths.push_back(printable / static_cast<double>(count));
  const double table_left = column_x() + table.tbl_indent.value_or(0.0);
  // Holds one more entry than there are columns: starts[i] is the left edge of column i and
  // starts[i + 1] its right edge, so the last entry is the table's right edge.
  std::vector<double> starts{table_left};
  for (double w : widths) starts.push_back(starts.back() + w);
  out.left = table_left;
  out.right = starts.back();

  const std::size_t row_count = table.rich_rows.size();
  out.rows.resize(row_count);
  for (std::size_t r = 0; r < row_count; ++r) {
    const TableRowInfo& row = table.rich_rows[r];
    PreparedRow& prepared = out.rows[r];
    prepared.is_header = row.is_header;
    std::size_t grid = row.grid_before;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      const TableCellInfo& model = row.cells[c];
      PreparedCell cell;
      cell.cell = &model;
      cell.col = static_cast<std::uint32_t>(c);
      cell.grid_col = static_cast<std::uint32_t>(grid);
      // A span is cut to the columns left: 5 with only 2 remaining becomes 2. Spans can also use
      // up the grid before a row's last cell; such a cell is put at the table's right edge, with
      // an equal share of the room as its width.
      const std::size_t remaining = count > grid ? count - grid : 1;
      const std::size_t span = std::min<std::size_t>(std::max<std::uint32_t>(model.grid_span, 1), std::max<std::size_t>(remaining, 1));
      cell.x = grid < count ? starts[grid] : starts.back();
      cell.width = grid + span <= count ? starts[grid + span] - starts[grid] : printable / static_cast<double>(count);
      grid += span;
      const double left = margin(model.margins.left, table.cell_margins.left, 7.2);
      const double right = margin(model.margins.right, table.cell_margins.right, 7.2);
      const TableBorders& tb = table.borders;
      const bool first_row = r == 0, last_row = r + 1 == row_count;
      const bool first_cell = c == 0, last_cell = c + 1 == row.cells.size();
      // The table supplies its outer border on its edges and an inside one elsewhere. Left and
      // right edges are judged by the cell's place in its own row, not by grid column.
      cell.borders.top = side(model.borders.top, first_row ? tb.top : tb.inside_h);
      cell.borders.bottom = side(model.borders.bottom, last_row ? tb.bottom : tb.inside_h);
      cell.borders.left = side(model.borders.left, first_cell ? tb.left : tb.inside_v);
      cell.borders.right = side(model.borders.right, last_cell ? tb.right : tb.inside_v);
      // Word's cells have no room above and below the text unless the table asks for it. A
      // rule above the cell (and below it in the last row) takes its own width of the row.
      cell.margin_top = margin(model.margins.top, table.cell_margins.top, 0.0) + width_of(cell.borders.top);
      cell.margin_bottom =
          margin(model.margins.bottom, table.cell_margins.bottom, 0.0) + (last_row ? width_of(cell.borders.bottom) : 0.0);
      std::optional<std::string> color;
      if (model.bg_color && is_dark_color(*model.bg_color)) color = "#FFFFFF";
      // Text is given at least 10 px, so margins wider than a narrow cell do not make the layout
      // width zero or negative.
      for (const ParagraphInfo& paragraph : model.paragraphs)
        cell.paragraphs.push_back(layout(paragraph, cell.x + left, std::max(cell.width - left - right, 10.0), color));
      cell.content_height = cell.margin_top + stacked_height(cell.paragraphs, story_.spacing_adds) + cell.margin_bottom;
      if (model.v_merge) cell.merge = *model.v_merge == "restart" ? PreparedCell::Merge::Start : PreparedCell::Merge::Continue;
      prepared.cells.push_back(std::move(cell));
    }
  }

  const auto cell_at = [&](std::size_t r, std::uint32_t grid) -> PreparedCell* {
    for (PreparedCell& cell : out.rows[r].cells)
      if (cell.grid_col == grid) return &cell;
    return nullptr;
  };
  // A continued cell with no merged cell above it at the same grid column becomes a plain one and
  // so draws its own text. Rows must go top down: each row looks at the outcome of the one above,
  // so a whole chain without a start turns plain.
  for (std::size_t r = 0; r < row_count; ++r)
    for (PreparedCell& cell : out.rows[r].cells) {
      if (cell.merge != PreparedCell::Merge::Continue) continue;
      const PreparedCell* above = r > 0 ? cell_at(r - 1, cell.grid_col) : nullptr;
      if (above == nullptr || above->merge == PreparedCell::Merge::None) cell.merge = PreparedCell::Merge::None;
    }
  for (std::size_t r = 0; r < row_count; ++r)
    for (PreparedCell& cell : out.rows[r].cells) {
      if (cell.merge != PreparedCell::Merge::Start) continue;
      std::size_t last = r;
      while (last + 1 < row_count) {
        const PreparedCell* below = cell_at(last + 1, cell.grid_col);
        if (below == nullptr || below->merge != PreparedCell::Merge::Continue) break;
        ++last;
      }
      // After this loop a Start cell spans at least two rows and each Continue cell has a Start
      // above it. A span of 1 is turned into a plain cell, so that it counts in its own row's
      // height.
      cell.row_span = static_cast<std::uint32_t>(last - r + 1);
      if (cell.row_span == 1) {
        cell.merge = PreparedCell::Merge::None;
      } else if (const PreparedCell* bottom = cell_at(last, cell.grid_col)) {
        cell.borders.bottom = bottom->borders.bottom;
      }
    }

  for (std::size_t r = 0; r < row_count; ++r) {
    PreparedRow& row = out.rows[r];
    // Merged cells are left out, as several rows share their height; they are dealt with below. A
    // row of only merged or empty cells still gets 8 px.
    double height = 8.0;
    for (const PreparedCell& cell : row.cells)
      if (cell.merge == PreparedCell::Merge::None) height = std::max(height, cell.content_height);
    const TableRowInfo& model = table.rich_rows[r];
    if (model.height_px) {
      row.exact = model.height_rule && *model.height_rule == "exact";
      // An exact height replaces the content's, even when smaller; any other rule makes it a
      // minimum.
      height = row.exact ? *model.height_px : std::max(height, *model.height_px);
    }
    // own_height keeps the value without merge growth, since placed_row_height works that growth
    // out again from the part of the merged cell left on each page.
    row.height = row.own_height = height;
  }
  for (std::size_t r = 0; r < row_count; ++r)
    for (const PreparedCell& cell : out.rows[r].cells) {
      if (cell.merge != PreparedCell::Merge::Start) continue;
      const std::size_t last = r + cell.row_span - 1;
      double spanned = 0.0;
      for (std::size_t k = r; k <= last; ++k) spanned += out.rows[k].height;
      // The last row takes up the shortfall: a merged cell of 100 px over rows of 30 and 30 makes
      // the last one 70. An exact last row does not grow. Cells handled later see the grown
      // heights, so two merges ending together do not add the same room twice.
      if (cell.content_height > spanned && !out.rows[last].exact) out.rows[last].height += cell.content_height - spanned;
    }
  return out;
}

// Draws lines starting at from_line, counted through all the paragraphs, until the next one would
// pass limit. It returns the y reached and puts the number of lines drawn in placed_lines, which a
// caller adds to its own position to resume in the next box.
double PageBuilder::emit_stacked(std::vector<DisplayItem>& out, const std::vector<LaidOutParagraph>& paragraphs, double y,
                                 bool with_metrics, const std::optional<std::array<std::uint32_t, 2>>& text_box,
                                 std::size_t from_line, double limit, std::size_t* placed_lines) {
  std::size_t line_number = 0;
  std::size_t placed = 0;
  bool stopped = false;
  const LaidOutParagraph* previous = nullptr;  // the paragraph placed last, whose space after is pending
  for (const LaidOutParagraph& laid : paragraphs) {
    const bool skipped = line_number + laid.lines.size() <= from_line;
    // A paragraph already begun in an earlier piece gets no space before and no anchored pictures
    // in this one.
    if (!skipped && line_number >= from_line) {
      y += previous == nullptr ? laid.space_before : paragraph_gap(*previous, laid, story_.spacing_adds);
      previous = nullptr;
      const double a = laid.x, b = laid.x + laid.width;
      for (std::uint32_t i = 0; i < laid.paragraph->images.size(); ++i) {
        const ImageRef& image = laid.paragraph->images[i];
        if (!image.anchored) continue;
        const auto [px, py] = anchor_position(image, a, b, y);
        for (DisplayItem& item : picture_items(image, laid.paragraph->index, i, px, py)) {
          FloatingObject object{std::move(item), image.z_order, placements_++};
          (image.behind_text ? behind_ : front_).push_back(std::move(object));
        }
      }
    }
    for (std::size_t k = 0; k < laid.lines.size(); ++k, ++line_number) {
      if (line_number < from_line || stopped) continue;
      const Line& line = laid.lines[k];
      // The first line of a piece is placed even if it does not fit. Without that, a line taller
      // than a page would never be placed and the loop in place_split_row would not end. The 0.01
      // absorbs rounding in the sums.
      if (y + line.space_above + line.advance > limit + 0.01 && placed > 0) {
        stopped = true;
        continue;
      }
      y += line.space_above;
      emit_line(out, laid, k, y, with_metrics, text_box);
      y += line.advance;
      ++placed;
    }
    // Space after is held back until it is known whether a paragraph follows: paragraph_gap then
    // gives the space between the two, and with none following the whole of it is added at the
    // end.
    if (!stopped && !skipped) previous = &laid;
  }
  if (previous != nullptr) y += previous->space_after;
  if (placed_lines != nullptr) *placed_lines = placed;
  return y;
}

void PageBuilder::emit_cell(const PreparedTable& table, std::size_t row, const PreparedCell& cell, double y, double height,
                            bool first_box, bool with_metrics, std::size_t from_line) {
  const TableCellInfo& model = *cell.cell;
  TableCellItem item;
  item.table_index = table.table->index;
  item.row = static_cast<std::uint32_t>(row);
  item.col = cell.col;
  item.x = cell.x;
  item.y = y;
  item.width = cell.width;
  item.height = height;
  item.is_header = table.rows[row].is_header;
  if (model.bg_color && !model.bg_color->empty()) item.bg_color = normalize_color(*model.bg_color, "#FFFFFF");
  item.color = model.color;
  item.font_size = model.font_size * kPointsToPixels;
  item.font_family = model.font_family;
  item.font_weight = model.bold ? "700" : "400";
  item.align = model.align;
  item.border_color = model.border_color;
  item.borders = cell.borders;
  // The box goes into flow_ before the text, and both are moved together from this index. Without
  // first_box just the box is drawn and the caller adds the lines it wants.
  const std::size_t begin = flow_.size();
  flow_.emplace_back(std::move(item));
  if (!first_box) return shift_from(begin);
  double offset = 0.0;
  // A 60 px box with 20 px of content and margins of 5 and 5 has 30 free: centred text starts 15
  // lower and bottom text 30. Content taller than the box leaves 0, so text does not start above
  // the margin.
  if (from_line == 0) {
    const double content = cell.content_height - cell.margin_top - cell.margin_bottom;
    const double free = std::max(height - content - cell.margin_top - cell.margin_bottom, 0.0);
    const std::string valign = model.valign.value_or("");
    offset = valign == "center" ? free / 2.0 : valign == "bottom" ? free : 0.0;
  }
  emit_stacked(flow_, cell.paragraphs, y + cell.margin_top + offset, with_metrics, std::nullopt, from_line);
  shift_from(begin);
}

namespace {

std::size_t total_lines(const PreparedCell& cell) {
  std::size_t n = 0;
  for (const LaidOutParagraph& p : cell.paragraphs) n += p.lines.size();
  return n;
}

double span_height(const PreparedTable& table, std::size_t r, const PreparedCell& cell) {
  double span = 0.0;
  for (std::size_t k = r; k < std::min<std::size_t>(r + cell.row_span, table.rows.size()); ++k) span += table.rows[k].height;
  return span;
}

}  // namespace

void PageBuilder::repeat_header_rows(const PreparedTable& table, std::size_t header_rows) {
  for (std::size_t r = 0; r < header_rows; ++r) {
    const PreparedRow& row = table.rows[r];
    for (const PreparedCell& cell : row.cells) {
      if (cell.merge == PreparedCell::Merge::Continue) continue;
      const double height = cell.merge == PreparedCell::Merge::Start ? span_height(table, r, cell) : row.height;
      emit_cell(table, r, cell, y_, height, true, false);
    }
    y_ += row.height;
  }
}

// Tells whether a row too tall for the room may begin here and go on in the next. Every unmerged
// cell with text must fit its first line and its margins, so the largest need decides. A row with
// no such line gives 0 and answers false, so it moves whole.
bool PageBuilder::row_starts_here(const PreparedTable& table, std::size_t r) const {
  const PreparedRow& row = table.rows[r];
  const TableRowInfo& model = table.table->rich_rows[r];
  if (model.cant_split || row.is_header || row.exact) return false;
  double first_lines = 0.0;
  for (const PreparedCell& cell : row.cells) {
    // Merged cells go on in their own box, over the rows below, on this page or the next.
    if (cell.merge != PreparedCell::Merge::None) continue;
    for (const LaidOutParagraph& laid : cell.paragraphs) {
      if (laid.lines.empty()) continue;
      first_lines = std::max(first_lines, cell.margin_top + laid.space_before + laid.lines.front().space_above +
                                              laid.lines.front().advance + cell.margin_bottom);
      break;
    }
  }
  return first_lines > 0.0 && first_lines <= bottom() - y_ + 0.01;
}

double PageBuilder::merged_rest(const OpenMergedCell& open) const {
  const PreparedCell& cell = *open.cell;
  return cell.margin_top + stacked_height(cell.paragraphs, story_.spacing_adds, open.next_line) + cell.margin_bottom;
}

double PageBuilder::placed_row_height(const PreparedTable& table, std::size_t r,
                                      const std::vector<OpenMergedCell>& open) const {
  const PreparedRow& row = table.rows[r];
  if (row.exact) return row.height;
  // Word grows the last row of a merge to hold the merged cell, here from the part of it
  // that is on this page.
  double height = row.own_height;
  // A merged cell that still needs 100 px and whose box began 60 px above asks its last row for at
  // least 40. The answer depends on y_, so callers ask again after each move.
  for (const OpenMergedCell& cell : open)
    if (cell.last_row == r) height = std::max(height, merged_rest(cell) - (y_ - cell.start));
  return height;
}

void PageBuilder::emit_merged_box(const PreparedTable& table, OpenMergedCell& open, double end, bool last) {
  const PreparedCell& cell = *open.cell;
  // Begun and ended in one box: the cell is drawn whole, with its vertical alignment. A cell cut
  // by a break takes the path below, where text runs from the top of each box.
  if (open.first_box && last) {
    emit_cell(table, open.row, cell, open.start, end - open.start, true, story_.line_metrics);
    open.first_box = false;
    return;
  }
  emit_cell(table, open.row, cell, open.start, end - open.start, false, story_.line_metrics);
  std::size_t placed = 0;
  if (open.next_line < total_lines(cell)) {
    const std::size_t begin = flow_.size();
    // Each box keeps the cell's margins, as every piece of a row that breaks does.
    emit_stacked(flow_, cell.paragraphs, open.start + cell.margin_top, story_.line_metrics,
                 std::nullopt, open.next_line,
                 last ? std::numeric_limits<double>::infinity() : end - cell.margin_bottom, &placed);
    shift_from(begin);
  }
  // The next box resumes from this line. A last box has no limit, so all that remains is placed in
  // it.
  open.next_line += placed;
  open.first_box = false;
}

void PageBuilder::place_split_row(const PreparedTable& table, std::size_t r, std::size_t header_rows,
                                  std::vector<OpenMergedCell>& open) {
  const PreparedRow& row = table.rows[r];
  for (const PreparedCell& cell : row.cells)
    if (cell.merge == PreparedCell::Merge::Start) open.push_back({&cell, r, r + cell.row_span - 1, y_});
  std::vector<std::size_t> next_line(row.cells.size(), 0);
  while (true) {
    const double room = bottom() - y_;
    bool done = true;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      const PreparedCell& cell = row.cells[c];
      if (cell.merge != PreparedCell::Merge::None) continue;
      // The box of this piece, then the cell's lines that fit inside it. Every piece keeps
      // the cell's margins (and the rule above) at its top and bottom.
      emit_cell(table, r, cell, y_, room, false, story_.line_metrics);
      std::size_t placed = 0;
      const std::size_t begin = flow_.size();
      if (next_line[c] < total_lines(cell))
        emit_stacked(flow_, cell.paragraphs, y_ + cell.margin_top, story_.line_metrics, std::nullopt, next_line[c],
                     bottom() - cell.margin_bottom, &placed);
      shift_from(begin);
      next_line[c] += placed;
      if (next_line[c] < total_lines(cell)) done = false;
    }
    // A merged cell ending in this row goes on with it while its lines need more than the room.
    for (const OpenMergedCell& cell : open)
      if (cell.last_row == r && merged_rest(cell) - (y_ - cell.start) > room + 0.01) done = false;
    if (done) {
      y_ += room;
      return;
    }
    // Open merged boxes are closed at the bottom before the break, while y_ still belongs to this
    // page. Their new start is set after the repeated header rows, because those move y_ down.
    for (OpenMergedCell& cell : open) emit_merged_box(table, cell, y_ + room, false);
    break_for_room();
    table_dx_ = column_x() - table.left;
    if (header_rows > 0) repeat_header_rows(table, header_rows);
    for (OpenMergedCell& cell : open) cell.start = y_;
    // Whatever is left may now fit on one page.
    double rest = 8.0;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      const PreparedCell& cell = row.cells[c];
      if (cell.merge != PreparedCell::Merge::None) continue;
      rest = std::max(rest, cell.margin_top + stacked_height(cell.paragraphs, story_.spacing_adds, next_line[c]) +
                                cell.margin_bottom);
    }
    for (const OpenMergedCell& cell : open)
      if (cell.last_row == r) rest = std::max(rest, merged_rest(cell));
    // The last piece is only as tall as what is left; otherwise the loop fills another page.
    // Merged cells are not drawn here: place_table closes those that end in this row and keeps the
    // others open.
    if (rest <= bottom() - y_) {
      for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const PreparedCell& cell = row.cells[c];
        if (cell.merge != PreparedCell::Merge::None) continue;
        emit_cell(table, r, cell, y_, rest, false, story_.line_metrics);
        const std::size_t begin = flow_.size();
        if (next_line[c] < total_lines(cell))
          emit_stacked(flow_, cell.paragraphs, y_ + cell.margin_top, story_.line_metrics, std::nullopt, next_line[c]);
        shift_from(begin);
      }
      y_ += rest;
      return;
    }
  }
}

void PageBuilder::place_table(const TableInfo& table) {
  const PreparedTable prepared = prepare_table(table);
  const double table_gap = at_top() ? 0.0 : previous_space_after_;
  y_ += table_gap;
  settle_section_top();
  table_dx_ = 0.0;
  std::size_t header_rows = 0;
  double header_height = 0.0;
  while (header_rows < prepared.rows.size() && prepared.rows[header_rows].is_header)
    header_height += prepared.rows[header_rows++].height;
  // Header rows repeat only if another row follows them and they take no more than half an empty
  // page, which leaves room for the rows they head.
  const bool repeat_headers = header_rows > 0 && header_rows < prepared.rows.size() &&
                              header_height <= empty_page() / 2.0;

  std::vector<OpenMergedCell> open;
  for (std::size_t r = 0; r < prepared.rows.size(); ++r) {
    const PreparedRow& row = prepared.rows[r];
    // Rows are placed one by one: a merged span is not kept on one page (only a row that
    // cannot break moves whole), its cell going on in a box of its own on the next page.
    double height = placed_row_height(prepared, r, open);
    // Each pass drops the row below the lowest float it overlaps, which may bring it down onto
    // another, hence the loop; eight passes bound it. The height is taken again because a lower y_
    // leaves a merged cell less to ask for.
    for (int attempt = 0; attempt < 8; ++attempt) {
      double lowest = y_;
      for (const FloatRecord& f : floats_)
        if (f.top < y_ + height && f.bottom > y_ && f.left < prepared.right && f.right > prepared.left)
          lowest = std::max(lowest, f.bottom);
      if (lowest <= y_) break;
      y_ = lowest;
      height = placed_row_height(prepared, r, open);
    }
    // A row that may break across pages starts in the room left when its first lines fit.
    const bool splits_here = height > bottom() - y_ && !at_top() && std::isfinite(body_bottom_) &&
                             row_starts_here(prepared, r);
    // The whole row moves on, so open merged cells end at y_, the bottom of the last placed row,
    // and not at the bottom of the page.
    if (height > bottom() - y_ && !at_top() && !splits_here) {
      for (OpenMergedCell& cell : open) emit_merged_box(prepared, cell, y_, false);
      break_for_room();
      table_dx_ = column_x() - prepared.left;
      if (repeat_headers && !row.is_header) repeat_header_rows(prepared, header_rows);
      for (OpenMergedCell& cell : open) cell.start = y_;
      height = placed_row_height(prepared, r, open);
    }
    const std::size_t row_begin = flow_.size();
    const double row_top = y_;
    // Reached by a row allowed to start here, and by one still too tall at the top of a page,
    // where another break would gain nothing.
    if (height > bottom() - y_ && std::isfinite(body_bottom_)) {
      // Taller than the room left: cut between lines instead of running off the page.
      place_split_row(prepared, r, repeat_headers && !row.is_header ? header_rows : 0, open);
    } else {
      for (const PreparedCell& cell : row.cells) {
        if (cell.merge == PreparedCell::Merge::None)
          emit_cell(prepared, r, cell, y_, height, true, story_.line_metrics);
        else if (cell.merge == PreparedCell::Merge::Start)
          open.push_back({&cell, r, r + cell.row_span - 1, y_});
      }
      y_ += height;
    }
    record_unit(row_begin, row_top, r == 0 ? table_gap : 0.0);
    // The footnotes of the row's cells go to the bottom of the page the row starts on.
    if (footnotes_ != nullptr)
      for (const PreparedCell& cell : row.cells)
        for (const LaidOutParagraph& laid : cell.paragraphs) {
          if (laid.paragraph->note_marks.empty()) continue;
          for (const Line& line : laid.lines) add_footnotes(line_footnotes(laid, line));
        }
    // y_ is now the bottom of the row just placed, where merged cells ending in it close. Erasing
    // already returns the next element, so the iterator is advanced only for cells that stay open.
    for (auto it = open.begin(); it != open.end();) {
      if (it->last_row != r) {
        ++it;
        continue;
      }
      emit_merged_box(prepared, *it, y_, true);
      it = open.erase(it);
    }
  }
  for (OpenMergedCell& cell : open) emit_merged_box(prepared, cell, y_, true);
  for (const TableRowInfo& row : table.rich_rows)
    for (const TableCellInfo& cell : row.cells)
      for (const ParagraphInfo& p : cell.paragraphs) note_endnotes(p);
  table_dx_ = 0.0;
  // Clears what was remembered of the paragraph before the table, so that the next one does not
  // work out its spacing against it.
  previous_space_after_ = 0.0;
  previous_style_.reset();
  previous_contextual_ = false;
}

// A table continued in another column moves across with it.
void PageBuilder::shift_from(std::size_t begin) {
  // Cells are laid out once, for the column the table starts in. Each range must be passed a
  // single time, after its items are in flow_: a second call would move them again.
  if (table_dx_ == 0.0) return;
  for (std::size_t k = begin; k < flow_.size(); ++k) shift_item(flow_[k], table_dx_, 0.0);
}

}  // namespace docx::layout

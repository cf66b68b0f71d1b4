/*
 * Builds one table's model by pulling tokens from the shared paragraph enumerator until the
 * table's end tag. Start tags open a current row and cell, paragraphs are added to the open cell,
 * and end tags move the finished cell into its row and the row into the table. A closing cell
 * derives its text and look from its paragraphs, so row and table properties must be read before
 * it. Borders are merged with the style after the last token, when the style id and the table's
 * own sides are known. The helpers advance the same stream, so each must stop exactly at its own
 * element's end tag.
 */
#include "model/table_reader.h"

#include <algorithm>

#include "model/document_reader.h"
#include "model/numbers.h"
#include "package/xml.h"

namespace docx {
namespace {

// Upper limit for gridSpan, gridBefore and gridAfter, so a huge number in the document cannot blow
// up the column count.
constexpr std::uint32_t kMaxGridSpan = 64;

bool is_border_colour(const std::optional<std::string>& color) {
  if (!color || color->empty()) return false;
  const std::string lower = to_lower_ascii(*color);
  return lower != "auto" && lower != "none";
}

// A tblW or tblInd width in px: twips only for type dxa (or no type); other types are not
// lengths in twips.
std::optional<double> table_width_px(const XmlToken& t) {
  const std::string type = attribute_value(t, "type").value_or("dxa");
  if (type != "dxa") return std::nullopt;
  const auto w = number_attribute(t, "w");
  if (!w || *w < 0.0) return std::nullopt;
  // 1440 twips and 96 px both make an inch, so 15 twips are one px: a w of 1500 gives 100 px.
  return *w / 15.0;
}

// A tblW or tcW percentage: fiftieths of a percent, or a number followed by "%".
std::optional<double> width_percent(const XmlToken& t) {
  // Here a missing type gives nothing, while table_width_px takes it as dxa, so one element never
  // yields both a px width and a percentage.
  if (attribute_value(t, "type").value_or("") != "pct") return std::nullopt;
  std::string value(trim_ascii(attribute_value(t, "w").value_or("")));
  const bool written = !value.empty() && value.back() == '%';
  if (written) value.pop_back();
  const auto number = parse_number(value);
  if (!number || *number <= 0.0) return std::nullopt;
  // Both "50%" and 2500 give 50. The cap of 1000 applies to either form.
  return std::min(written ? *number : *number / 50.0, 1000.0);
}

// A missing or unreadable w leaves the margin as it was. Both the left/right and the start/end
// names are accepted; if both occur, the later one wins.
void assign_margin(CellMargins& margins, std::string_view side, const XmlToken& t) {
  const auto w = number_attribute(t, "w");
  if (!w) return;
  const double px = *w / 15.0;
  if (side == "top") margins.top = px;
  if (side == "bottom") margins.bottom = px;
  if (side == "left" || side == "start") margins.left = px;
  if (side == "right" || side == "end") margins.right = px;
}

// Reads one border side; gives the slot it set, or null for an unknown side.
template <typename Borders>
std::optional<BorderInfo>* assign_border(Borders& borders, std::string_view side, const XmlToken& t,
                                         std::optional<std::string>& first_color) {
  std::optional<BorderInfo>* slot = border_slot(borders, side);
  if (!slot) return nullptr;
  *slot = read_border(t);
  const auto color = attribute_value(t, "color");
  // Keeps the first real colour in document order; later sides do not replace it.
  if (!first_color && is_border_colour(color)) first_color = *color;
  return slot;
}

// Sides the table writes itself replace the style's, an explicit "none" included.
void override_borders(TableBorders& into, const TableBorders& own,
                      const std::vector<const std::optional<BorderInfo>*>& written) {
  // The entries of written point into own, so sides are matched by address and not by value. That
  // tells a side written as "none" from one never written, and it needs own to be the very object
  // the pointers were taken from.
  for (auto [a, b] : {std::pair{&into.top, &own.top}, std::pair{&into.left, &own.left},
                      std::pair{&into.bottom, &own.bottom}, std::pair{&into.right, &own.right},
                      std::pair{&into.inside_h, &own.inside_h}, std::pair{&into.inside_v, &own.inside_v}}) {
    if (std::find(written.begin(), written.end(), b) != written.end()) *a = *b;
  }
}

// The cell being read. The depth is that of its tc start tag and is used to recognise the matching
// end tag; fill and border colour wait here until finish_cell settles the defaults.
struct CellState {
  TableCellInfo cell;
  std::optional<std::string> fill;
  std::optional<std::string> border_color;
  std::size_t depth = 0;
};

struct RowState {
  TableRowInfo row;
  std::size_t depth = 0;
};

// Text comes from all paragraphs of the cell, but alignment, weight, font and colour come from the
// first paragraph alone.
void finish_cell(TableCellInfo& cell, const std::optional<std::string>& fill,
                 const std::optional<std::string>& cell_border_color,
                 const std::optional<std::string>& table_border_color, bool header_row) {
  std::string text;
  for (std::size_t i = 0; i < cell.paragraphs.size(); ++i) {
    if (i > 0) text += "\n";
    text += cell.paragraphs[i].text;
  }
  cell.text = std::move(text);
  const ParagraphInfo* first = cell.paragraphs.empty() ? nullptr : &cell.paragraphs.front();
  const RunInfo* first_run = first && !first->runs.empty() ? &first->runs.front() : nullptr;
  cell.align = first ? first->align : "left";
  // One bold run is enough to make the whole cell bold; italic works the same way.
  cell.bold = first && (first->bold || std::any_of(first->runs.begin(), first->runs.end(),
                                                   [](const RunInfo& r) { return r.bold; }));
  cell.italic = first && (first->italic || std::any_of(first->runs.begin(), first->runs.end(),
                                                       [](const RunInfo& r) { return r.italic; }));
  // The paragraph's own size wins over that of its first run; the defaults differ for header and
  // body rows.
  if (first && first->font_size) {
    cell.font_size = *first->font_size;
  } else if (first_run && first_run->font_size) {
    cell.font_size = *first_run->font_size;
  } else {
    cell.font_size = header_row ? 10.0 : 9.5;
  }
  if (first && first->font_family) {
    cell.font_family = *first->font_family;
  } else if (first_run && first_run->font_family) {
    cell.font_family = *first_run->font_family;
  } else {
    cell.font_family = "Calibri, Inter, sans-serif";
  }
  std::optional<std::string> color;
  if (first) {
    // Takes the first run that has a colour, which need not be the first run, before falling back
    // to the paragraph's colour.
    for (const RunInfo& run : first->runs) {
      if (!run.color.empty()) {
        color = run.color;
        break;
      }
    }
    if (!color && !first->color.empty()) color = first->color;
  }
  // Light text needs a fill that is dark or sits in a header row. A header row without a fill
  // still gets the dark text.
  if (!color) color = fill && (is_dark_color(*fill) || header_row) ? "FAF7F0" : "1B1F1E";
  cell.color = *color;
  cell.bg_color = fill;
  cell.border_color = cell_border_color ? *cell_border_color : table_border_color.value_or("DDD5C2");
}

// Holds the state of a single table. Use one reader per table: read() moves the result out and
// does not reset the other fields.
class TableReader {
 public:
  TableReader(ParagraphEnumerator& enumerator, const StyleSheet& sheet, ListCounters& counters)
      : enumerator_(enumerator), sheet_(sheet), counters_(counters) {}

  TableInfo read(const XmlToken& start, std::uint32_t index) {
    table_.index = index;
    table_.source.begin = start.begin;
    // Copied because the token behind start may be overwritten by the next read.
    const std::size_t depth = start.depth;
    if (start.kind == XmlTokenKind::start_element) {
      while (true) {
        auto token = enumerator_.next();
        // An XML error and the end of input both just stop the loop; what was read so far is still
        // returned.
        if (!token || *token == nullptr) break;
        const XmlToken& t = **token;
        table_.source.end = t.end;
        if (t.kind == XmlTokenKind::end_element) {
          // Nested tables close at a greater depth, so only this table's own end tag matches.
          if (t.depth == depth) break;
          on_end(t);
          continue;
        }
        if (t.is_element_start()) on_start(t);
      }
    } else {
      table_.source.end = start.end;
    }
    const std::string& style = table_.style_id.empty() ? sheet_.default_table_style : table_.style_id;
    TableBorders borders = style.empty() ? TableBorders{} : sheet_.resolved_table_borders(style);
    override_borders(borders, own_borders_, written_sides_);
    table_.borders = borders;
    for (const TableRowInfo& row : table_.rich_rows) {
      std::vector<std::string> texts;
      // rows repeats the plain text of rich_rows, cell by cell, so it has to be filled after the
      // last row is finished.
      for (const TableCellInfo& cell : row.cells) texts.push_back(cell.text);
      table_.rows.push_back(std::move(texts));
    }
    return std::move(table_);
  }

 private:
  void on_start(const XmlToken& t) {
    const std::string_view name = local_name(t.name);
    const bool opens = t.kind == XmlTokenKind::start_element;
    // This must come before the nested-table check: paragraphs of inner tables are read here and
    // join the outer cell, while the check below drops the other tags of those tables.
    if (const auto index = enumerator_.paragraph_index()) {
      // Saved first, because read_paragraph pulls further tokens and t may then describe a
      // different one.
      const std::size_t begin = t.begin;
      const std::string& style = table_.style_id.empty() ? sheet_.default_table_style : table_.style_id;
      // An empty p element has no content or end tag to read, so it is resolved from an empty raw
      // paragraph. It still goes through the list counters and the table style.
      ParagraphInfo paragraph = opens ? read_paragraph(enumerator_, sheet_, *index, counters_, 0, style)
                                      : resolve_paragraph(sheet_, RawParagraph{}, *index, counters_, style);
      paragraph.source = {begin, opens ? paragraph.source.end : t.end};
      // A paragraph outside a cell has been consumed by now but is not stored.
      if (cell_) cell_->cell.paragraphs.push_back(std::move(paragraph));
      return;
    }
    // Inside a nested table only tbl tags matter, and they only move the counter: two levels down
    // it goes 1, 2, 1, 0. Rows and cells in there must not touch the outer grid.
    if (nested_tables_ > 0) {
      if (name == "tbl" && opens) ++nested_tables_;
      return;
    }
    if (name == "tbl" && opens) {
      if (cell_) ++nested_tables_;
      return;
    }
    if (name == "tblPr" && opens && !row_) {
      read_table_properties(t.depth);
    } else if (name == "gridCol" && !row_) {
      // Kept as written, not divided by 15 as the other widths are.
      if (auto w = number_attribute(t, "w")) table_.grid_cols.push_back(*w);
    } else if (name == "tr" && !row_) {
      row_ = RowState{{}, t.depth};
      // An empty tr has no end tag, so it is closed at once; otherwise the next row would be
      // ignored while this one stayed open.
      if (!opens) finish_row();
    } else if (name == "trPr" && opens && row_ && !cell_) {
      read_row_properties(t.depth);
    } else if (name == "tc" && row_ && !cell_) {
      cell_ = CellState{{}, {}, {}, t.depth};
      if (!opens) finish_cell_state();
    } else if (name == "tcPr" && opens && cell_) {
      read_cell_properties(t.depth);
    }
  }

  void on_end(const XmlToken& t) {
    const std::string_view name = local_name(t.name);
    if (nested_tables_ > 0) {
      if (name == "tbl") --nested_tables_;
      return;
    }
    // The cell must be closed before its row can be, hence the test for no open cell in the row
    // branch.
    if (cell_ && name == "tc" && t.depth == cell_->depth) {
      finish_cell_state();
    } else if (row_ && !cell_ && name == "tr" && t.depth == row_->depth) {
      finish_row();
    }
  }

  void finish_cell_state() {
    // The header flag is read from the row as it stands now, so it only affects cells that close
    // after trPr was read.
    finish_cell(cell_->cell, cell_->fill, cell_->border_color, table_border_color_, row_ && row_->row.is_header);
    if (row_) row_->row.cells.push_back(std::move(cell_->cell));
    cell_.reset();
  }

  void finish_row() {
    table_.rich_rows.push_back(std::move(row_->row));
    row_.reset();
  }

  // Calls visit for each element start inside the element at `depth`, with its depth below it.
  template <typename Visit>
  void for_each_inside(std::size_t depth, Visit visit) {
    // Call this only for an element with an end tag. After an empty element no end tag would
    // match, and the loop would eat the tokens that follow.
    while (true) {
      auto token = enumerator_.next();
      if (!token || *token == nullptr) return;
      const XmlToken& t = **token;
      // Keeps the table's source range right if the input ends inside the properties.
      table_.source.end = t.end;
      if (t.kind == XmlTokenKind::end_element && t.depth == depth) return;
      if (t.is_element_start()) visit(t, t.depth - depth);
    }
  }

  void read_table_properties(std::size_t depth) {
    std::string group;
    for_each_inside(depth, [&](const XmlToken& t, std::size_t below) {
      const std::string_view name = local_name(t.name);
      if (below == 1) {
        // Remembers the current direct child, because a "top" one level further down is a border
        // under tblBorders but a margin under tblCellMar.
        group = std::string(name);
        if (name == "tblStyle") table_.style_id = attribute_value(t, "val").value_or("");
        if (name == "tblW") {
          table_.tbl_width = table_width_px(t);
          table_.width_percent = width_percent(t);
        }
        if (name == "tblLayout") table_.fixed_layout = attribute_value(t, "type").value_or("") == "fixed";
        if (name == "tblInd") table_.tbl_indent = table_width_px(t);
      } else if (below == 2 && group == "tblBorders") {
        // Records the side's address in own_borders_ for override_borders. Unknown sides give null
        // and are not recorded.
        if (const auto* slot = assign_border(own_borders_, name, t, table_border_color_)) written_sides_.push_back(slot);
      } else if (below == 2 && group == "tblCellMar") {
        assign_margin(table_.cell_margins, name, t);
      }
    });
  }

  void read_row_properties(std::size_t depth) {
    TableRowInfo& row = row_->row;
    for_each_inside(depth, [&](const XmlToken& t, std::size_t below) {
      if (below != 1) return;
      const std::string_view name = local_name(t.name);
      if (name == "tblHeader") row.is_header = read_toggle(t);
      if (name == "trHeight") {
        if (auto v = number_attribute(t, "val"); v && *v >= 0.0) row.height_px = *v / 15.0;
        if (auto rule = attribute_value(t, "hRule")) row.height_rule = *rule;
      }
      if (name == "cantSplit") row.cant_split = read_toggle(t);
      if (name == "gridBefore" || name == "gridAfter") {
        // Clamped while still signed, so a negative number cannot wrap to a huge one: -3 gives 0
        // and 200 gives 64.
        const auto v = integer_attribute(t, "val").value_or(0);
        (name == "gridBefore" ? row.grid_before : row.grid_after) =
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, kMaxGridSpan));
      }
    });
  }

  void read_cell_properties(std::size_t depth) {
    CellState& state = *cell_;
    TableCellInfo& cell = state.cell;
    std::string group;
    for_each_inside(depth, [&](const XmlToken& t, std::size_t below) {
      const std::string_view name = local_name(t.name);
      if (below == 1) {
        group = std::string(name);
        if (name == "shd") {
          const auto fill = attribute_value(t, "fill");
          const std::string lower = to_lower_ascii(fill.value_or(""));
          // These values, white included, count as no fill, so the cell keeps an empty bg_color
          // and dark default text.
          if (fill && !fill->empty() && lower != "auto" && lower != "clear" && lower != "none" && lower != "ffffff") {
            state.fill = *fill;
          }
        }
        if (name == "vAlign") cell.valign = attribute_value(t, "val");
        if (name == "tcW") {
          cell.width_px = table_width_px(t);
          cell.width_percent = width_percent(t);
        }
        if (name == "gridSpan") {
          const auto v = integer_attribute(t, "val").value_or(1);
          // A missing or too small span counts as 1, and 500 becomes 64.
          cell.grid_span = static_cast<std::uint32_t>(v < 1 ? 1 : std::min<std::int64_t>(v, kMaxGridSpan));
        }
        // A vMerge without a value continues the merge from above; only "restart" begins a new
        // one.
        if (name == "vMerge") cell.v_merge = attribute_value(t, "val").value_or("") == "restart" ? "restart" : "continue";
      } else if (below == 2 && group == "tcBorders") {
        assign_border(cell.borders, name, t, state.border_color);
      } else if (below == 2 && group == "tcMar") {
        assign_margin(cell.margins, name, t);
      }
    });
  }

  ParagraphEnumerator& enumerator_;
  const StyleSheet& sheet_;
  ListCounters& counters_;
  TableInfo table_;
  TableBorders own_borders_;
  // Pointers into own_borders_, valid only while this reader stays where it is.
  std::vector<const std::optional<BorderInfo>*> written_sides_;
  std::optional<std::string> table_border_color_;
  std::optional<RowState> row_;
  std::optional<CellState> cell_;
  // Number of tables open inside the current cell; at 0, row and cell tags belong to this table.
  std::size_t nested_tables_ = 0;
};

}  // namespace

TableInfo read_table(ParagraphEnumerator& enumerator, const XmlToken& start, const StyleSheet& sheet,
                     ListCounters& counters, std::uint32_t table_index) {
  // A fresh reader for each table, while the list counters are the caller's, so numbering steps
  // made inside the table remain in effect after it.
  TableReader reader(enumerator, sheet, counters);
  return reader.read(start, table_index);
}

}  // namespace docx

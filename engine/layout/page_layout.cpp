#include "layout/page_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "layout/fonts.h"
#include "layout/page_builder.h"

namespace docx::layout {

PageGeometry page_geometry(const PageSetup& setup) {
  PageGeometry g;
  g.width = std::max(setup.width, 320.0);
  g.height = std::max(setup.height, 400.0);
  g.top = std::max(setup.margin_top, 24.0);
  g.bottom = std::max(setup.margin_bottom, 24.0);
  g.left = std::max(setup.margin_left, 20.0);
  g.right = std::max(setup.margin_right, 20.0);
  g.header_distance = std::max(setup.header_margin, 0.0);
  g.footer_distance = std::max(setup.footer_margin, 0.0);
  g.printable_width = std::max(g.width - g.left - g.right, 100.0);
  return g;
}

std::vector<ColumnFrame> column_frames(const PageGeometry& geometry, const SectionColumns& columns) {
  std::vector<ColumnFrame> out;
  const double printable = geometry.printable_width;
  if (!columns.explicit_widths.empty()) {
    double x = geometry.left;
    double total = 0.0;
    for (const SectionColumn& column : columns.explicit_widths) total += column.width + column.space;
    total -= columns.explicit_widths.back().space;
    // Widths written for another page size are scaled into this one.
    const double scale = total > printable ? printable / total : 1.0;
    for (const SectionColumn& column : columns.explicit_widths) {
      out.push_back({x, column.width * scale});
      x += (column.width + column.space) * scale;
    }
    return out;
  }
  const auto count = static_cast<double>(std::max<std::uint32_t>(columns.count, 1));
  double space = std::max(columns.space, 0.0);
  if (count > 1 && space * (count - 1) > printable / 2.0) space = printable / 2.0 / (count - 1);
  const double width = (printable - space * (count - 1)) / count;
  for (std::uint32_t i = 0; i < std::max<std::uint32_t>(columns.count, 1); ++i)
    out.push_back({geometry.left + static_cast<double>(i) * (width + space), width});
  return out;
}

PageBuilder::PageBuilder(const PageGeometry& geometry, Measure& measure, PictureSource& pictures, StoryContext story,
                         double top)
    : measure_(measure), pictures_(pictures), story_(story) {
  SectionFrame frame;
  frame.geometry = geometry;
  frame.columns = {{geometry.left, geometry.printable_width}};
  frame.tops.fill(top);
  frame.bottoms.fill(std::numeric_limits<double>::infinity());
  frames_.push_back(std::move(frame));
  open_page();
}

PageBuilder::PageBuilder(std::vector<SectionFrame> frames, bool even_and_odd, Measure& measure, PictureSource& pictures,
                         StoryContext story)
    : frames_(std::move(frames)), even_and_odd_(even_and_odd), measure_(measure), pictures_(pictures), story_(story) {
  open_page();
}

void PageBuilder::place_elements(const std::vector<BodyElement>& elements) {
  // Only pages of the body's own pass can be taken up (endnotes are placed through here too).
  if (body_ == nullptr) body_ = &elements;
  const bool outer = placing_body_;
  placing_body_ = body_ == &elements;
  place_elements_from(elements);
  placing_body_ = outer;
}

void PageBuilder::place_elements_from(const std::vector<BodyElement>& elements) {
  std::size_t first = 0;
  std::optional<std::size_t> line;
  if (resume_from_) {
    first = resume_from_->element;
    line = resume_from_->line;
    resume_from_.reset();
  } else if (note_page_starts && starts_.empty()) {
    starts_.emplace_back();  // the first page: a pass that starts there starts from scratch
  }
  for (std::size_t i = first; i < elements.size() && !stopped_; ++i) {
    std::size_t ended = 0;
    if (const auto* paragraph = std::get_if<ParagraphInfo>(&elements[i])) {
      const auto* next = i + 1 < elements.size() ? std::get_if<ParagraphInfo>(&elements[i + 1]) : nullptr;
      if (paragraph->drop_cap && next != nullptr && !next->drop_cap && !paragraph->ends_section) {
        // The letter takes no room of its own: it stands beside the next paragraph's lines.
        DropCapLetter letter{layout(*paragraph, column_x(), column_width()), *paragraph->drop_cap};
        for (const Line& laid_line : letter.laid.lines) letter.width = std::max(letter.width, laid_line.natural_width);
        drop_cap_ = std::move(letter);
      } else {
        place_paragraph(*paragraph, elements, i, i == first ? line : std::nullopt);
        if (stopped_) break;
      }
      ended = paragraph->ends_section ? 1 : 0;
      // A section the frames do not describe still starts where the model says it breaks.
      const bool described = sections_ended_ + 1 < frames_.size();
      if (paragraph->section_break_after && (!paragraph->ends_section || !described) && !at_top()) {
        next_start_ = fresh_start(i + 1);
        close_page();
      }
      if (!described) ended = 0;
      if (ended == 1) next_start_ = fresh_start(i + 1);
    } else {
      const TableInfo& table = std::get<TableInfo>(elements[i]);
      place_table(table);
      // A section mark inside a cell takes effect after its table.
      for (const TableRowInfo& row : table.rich_rows)
        for (const TableCellInfo& cell : row.cells)
          for (const ParagraphInfo& p : cell.paragraphs) ended += p.ends_section ? 1 : 0;
    }
    for (; ended > 0 && !stopped_; --ended) begin_section(++sections_ended_);
    next_start_.reset();
  }
}

void PageBuilder::resume(std::vector<DisplayPage> pages, std::vector<PageFrame> frames, const PageStart& start) {
  pages_ = std::move(pages);
  page_frames_ = std::move(frames);
  section_ = start.section;
  sections_ended_ = start.sections_ended;
  section_starts_page_ = start.section_starts_page;
  previous_space_after_ = start.previous_space_after;
  previous_style_ = start.previous_style;
  previous_contextual_ = start.previous_contextual;
  endnote_refs_ = start.endnote_refs;
  carried_.clear();
  flow_.clear();
  behind_.clear();
  front_.clear();
  floats_.clear();
  box_.reset();
  resume_from_ = start;
  next_start_ = start;
  next_for_room_ = start.for_room;
  open_page();
}

PageStart PageBuilder::fresh_start(std::size_t element) const {
  PageStart start;
  start.resumable = true;
  start.element = element;
  start.previous_space_after = previous_space_after_;
  start.previous_style = previous_style_;
  start.previous_contextual = previous_contextual_;
  return start;
}

void PageBuilder::note_page_start(bool carried_notes, bool starts_section) {
  PageStart start = next_start_.value_or(PageStart{});
  next_start_.reset();
  // A box of bordered paragraphs going on from the page before, or a drop cap waiting for
  // the lines it stands beside, is this pass's own.
  start.resumable =
      start.resumable && placing_body_ && !carried_notes && !box_ && !drop_cap_ && frame().columns.size() == 1;
  start.section = section_;
  start.sections_ended = sections_ended_;
  start.section_starts_page = starts_section;
  start.for_room = top_for_room_;
  start.endnote_refs = endnote_refs_;
  starts_.push_back(std::move(start));
  if (starts_.back().resumable && stop_at && stop_at(pages_.size(), starts_.back())) stopped_ = true;
}

void PageBuilder::finish() {
  // Footnotes still going on take the pages they need.
  while (!carried_.empty()) close_page();
  if (pages_.empty() || !flow_.empty() || !behind_.empty() || !front_.empty() || !page_notes_.empty()) emit_page();
}

void PageBuilder::open_page() {
  const SectionFrame& f = frame();
  const bool starts_section = section_starts_page_;
  const std::uint32_t previous = page_frames_.empty() ? 0 : page_frames_.back().number;
  page_.section = section_;
  page_.number = section_starts_page_ && f.number_start ? *f.number_start : previous + 1;
  page_.type = section_starts_page_ && f.title_page               ? kFirstHeaderFooter
               : even_and_odd_ && page_.number % 2 == 0 ? kEvenHeaderFooter
                                                          : kDefaultHeaderFooter;
  section_starts_page_ = false;
  body_bottom_ = f.bottoms[page_.type];
  column_ = 0;
  page_top_ = column_top_ = y_ = part_bottom_ = f.tops[page_.type];
  section_top_pending_ = false;
  top_for_room_ = std::exchange(next_for_room_, false);
  units_.clear();
  const bool carried_notes = !carried_.empty();
  continue_footnotes();
  reopen_box();
  if (note_page_starts) note_page_start(carried_notes, starts_section);
}

void PageBuilder::close_page() {
  emit_page();
  open_page();
}

void PageBuilder::break_column() {
  part_bottom_ = std::max(part_bottom_, y_);
  if (column_ + 1 < frame().columns.size()) {
    if (box_) end_box_part(y_);
    ++column_;
    y_ = column_top_;
    top_for_room_ = std::exchange(next_for_room_, false);
    reopen_box();
    return;
  }
  close_page();
}

void PageBuilder::break_for_room() {
  next_for_room_ = true;
  break_column();
}

void PageBuilder::begin_section(std::size_t next) {
  next = std::min(next, frames_.size() - 1);
  if (next == section_) return;
  const SectionFrame& to = frames_[next];
  const PageGeometry& page = frames_[page_.section].geometry;
  const bool same_size = to.geometry.width == page.width && to.geometry.height == page.height;
  const bool used = !flow_.empty() || !behind_.empty() || !front_.empty();
  if (same_size && to.start == "nextColumn" && used && column_ + 1 < frame().columns.size() &&
      to.columns.size() == frame().columns.size()) {
    end_section_part(false);
    section_ = next;
    ++column_;
    y_ = column_top_;
    top_for_room_ = false;
    units_.clear();
    return;
  }
  if (same_size && (to.start == "continuous" || to.start == "nextColumn")) {
    end_section_part(true);
    section_ = next;
    column_ = 0;
    column_top_ = y_ = part_bottom_ = std::max(part_bottom_, y_);
    section_top_pending_ = true;
    units_.clear();
    return;
  }
  if (used) emit_page();
  section_ = next;
  section_starts_page_ = true;
  if (to.start == "oddPage" || to.start == "evenPage") {
    const std::uint32_t previous = page_frames_.empty() ? 0 : page_frames_.back().number;
    const std::uint32_t number = to.number_start ? *to.number_start : previous + 1;
    // The section starts on an odd (even) page: a blank page fills the gap.
    if ((number % 2 == 1) != (to.start == "oddPage")) {
      // No pass takes up the blank page: the section's content starts on the next one.
      std::optional<PageStart> after_blank = std::exchange(next_start_, std::nullopt);
      open_page();
      emit_page();
      next_start_ = std::move(after_blank);
    }
  }
  open_page();
}

void PageBuilder::end_section_part(bool balance) {
  part_bottom_ = std::max(part_bottom_, y_);
  const std::vector<ColumnFrame>& columns = frame().columns;
  if (columns.size() < 2 || story_.header_footer) return;
  if (balance) balance_columns();
  if (!frame().separator || part_bottom_ <= column_top_) return;
  for (std::size_t i = 0; i < column_; ++i) {
    const double x = (columns[i].x + columns[i].width + columns[i + 1].x) / 2.0;
    flow_.emplace_back(LineItem{x, column_top_, x, part_bottom_, "#000000", 0.75});
  }
}

void PageBuilder::record_unit(std::size_t begin, double top, double gap) {
  if (frame().columns.size() < 2 || story_.header_footer) return;
  units_.push_back({begin, flow_.size(), column_, top, y_, gap});
}

void PageBuilder::balance_columns() {
  if (units_.empty()) return;
  const std::vector<ColumnFrame>& columns = frame().columns;
  // Greedy filling to a column height: the column of each unit, or nothing when they do not fit.
  const auto fill = [&](double height, std::vector<std::size_t>* placed) {
    std::size_t column = 0;
    double used = 0.0;
    for (const ColumnUnit& unit : units_) {
      const double size = unit.bottom - unit.top;
      if (used > 0.0 && used + unit.gap + size > height + 0.01) {
        if (++column >= columns.size()) return false;
        used = 0.0;
      }
      used += (used > 0.0 ? unit.gap : 0.0) + size;
      if (placed != nullptr) placed->push_back(column);
    }
    return true;
  };
  double low = 0.0, high = 0.0;
  for (const ColumnUnit& unit : units_) {
    low = std::max(low, unit.bottom - unit.top);
    high += unit.gap + unit.bottom - unit.top;
  }
  if (!fill(high, nullptr)) return;
  for (int step = 0; step < 24 && high - low > 0.5; ++step) {
    const double middle = (low + high) / 2.0;
    (fill(middle, nullptr) ? high : low) = middle;
  }
  std::vector<std::size_t> placed;
  fill(high, &placed);
  double bottom = column_top_;
  double used = 0.0;
  for (std::size_t i = 0; i < units_.size(); ++i) {
    ColumnUnit& unit = units_[i];
    if (i > 0 && placed[i] != placed[i - 1]) used = 0.0;
    const double top = column_top_ + used + (used > 0.0 ? unit.gap : 0.0);
    const double dx = columns[placed[i]].x - columns[unit.column].x;
    const double dy = top - unit.top;
    if (dx != 0.0 || dy != 0.0)
      for (std::size_t k = unit.begin; k < unit.end; ++k) shift_item(flow_[k], dx, dy);
    used = top + (unit.bottom - unit.top) - column_top_;
    unit.column = placed[i];
    unit.top = top;
    unit.bottom = column_top_ + used;
    bottom = std::max(bottom, unit.bottom);
  }
  column_ = placed.back();
  part_bottom_ = bottom;
  y_ = bottom;
}

void PageBuilder::emit_page() {
  if (box_) end_box_part(y_);
  end_section_part(false);
  emit_footnotes();
  const auto by_stacking = [](const FloatingObject& a, const FloatingObject& b) {
    return a.z_order != b.z_order ? a.z_order < b.z_order : a.placement < b.placement;
  };
  std::stable_sort(behind_.begin(), behind_.end(), by_stacking);
  std::stable_sort(front_.begin(), front_.end(), by_stacking);
  const PageGeometry& g = frames_[page_.section].geometry;
  DisplayPage page;
  page.page_number = static_cast<std::uint32_t>(pages_.size() + 1);
  page.width = g.width;
  page.height = g.height;
  page.margin_left = g.left;
  page.margin_right = g.right;
  page.printable_width = g.printable_width;
  page.bg_color = background_color;
  page.items.reserve(flow_.size() + behind_.size() + front_.size() + 1);
  if (watermark) {
    WatermarkItem mark = *watermark;
    mark.x = g.width / 2.0;
    mark.y = g.height / 2.0;
    page.items.emplace_back(std::move(mark));
  }
  for (FloatingObject& object : behind_) page.items.push_back(std::move(object.item));
  for (DisplayItem& item : flow_) page.items.push_back(std::move(item));
  for (FloatingObject& object : front_) page.items.push_back(std::move(object.item));
  pages_.push_back(std::move(page));
  page_frames_.push_back(page_);
  flow_.clear();
  behind_.clear();
  front_.clear();
  floats_.clear();
}

namespace {

// A text item of one run outside the caret's lines: a list label or a note mark.
struct StandaloneText {
  std::string text;
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  double size = 0.0;
  std::string family_list;
  std::optional<std::string> run_family;
  bool bold = false, italic = false;
  std::string color;
  std::uint32_t paragraph = 0, line = 0;
};

TextItem standalone_item(StandaloneText piece) {
  TextItem item;
  item.text = piece.text;
  item.x = piece.x;
  item.y = piece.y;
  item.width = piece.width;
  item.height = piece.height;
  item.font_size = piece.size;
  item.font_family = std::move(piece.family_list);
  item.font_weight = piece.bold ? "700" : "400";
  item.font_style = piece.italic ? "italic" : "normal";
  item.color = piece.color;
  item.paragraph_index = piece.paragraph;
  item.line_index = piece.line;
  item.max_width = piece.width;
  TextItemRun run;
  run.text = std::move(piece.text);
  run.bold = piece.bold;
  run.italic = piece.italic;
  run.color = std::move(piece.color);
  run.font_size = piece.size;
  run.font_family = std::move(piece.run_family);
  run.width = piece.width;
  run.x = piece.x;
  item.runs.push_back(std::move(run));
  return item;
}

}  // namespace

void PageBuilder::emit_label(std::vector<DisplayItem>& out, const LaidOutParagraph& laid, double baseline) {
  const LabelLayout& label = *laid.label;
  out.emplace_back(standalone_item({label.text, label.x, baseline, label.width, laid.lines.front().height, label.size,
                                    label.family == laid.family_list ? label.family : family_list(label.family),
                                    std::nullopt, label.bold, label.italic, label.color, laid.paragraph->index, 0}));
}

void PageBuilder::emit_line(std::vector<DisplayItem>& out, const LaidOutParagraph& laid, std::size_t line_index,
                            double top, bool with_metrics, const std::optional<std::array<std::uint32_t, 2>>& text_box) {
  emit_line(out, laid, line_index, top, with_metrics, text_box, nullptr);
}

void PageBuilder::emit_line(std::vector<DisplayItem>& out, const LaidOutParagraph& laid, std::size_t line_index,
                            double top, bool with_metrics, const std::optional<std::array<std::uint32_t, 2>>& text_box,
                            Line* taken) {
  const Line& line = laid.lines[line_index];
  const ParagraphInfo& paragraph = *laid.paragraph;
  if (line_index == 0 && laid.label) emit_label(out, laid, top + line.baseline);
  TextItem item = line_text_item(laid, line_index, top);
  if (taken != nullptr) {
    item.text = std::move(taken->text);
    item.runs = std::move(taken->runs);
  } else {
    item.text = line.text;
    item.runs = line.runs;
  }
  item.x = line.x;
  item.width = line.natural_width;
  item.align = paragraph.align;
  item.max_width = line.max_width;
  // Header and footer text is reachable only through its own paragraph numbers.
  if (story_.header_footer && paragraph.index < HEADER_FOOTER_PARAGRAPH_BASE) with_metrics = false;
  if (with_metrics) item.line = LineMetrics{line.start, line.end, top, line.space_extra, line.left, line.right, text_box};
  out.emplace_back(std::move(item));
  append_tab_marks(out, laid, line_index, top);
  for (const InlinePicture& picture : line.pictures) {
    const ImageRef& image = paragraph.images[picture.image_index];
    for (DisplayItem& piece : picture_items(image, paragraph.index, picture.image_index, picture.x,
                                           top + line.baseline - image.height))
      out.push_back(std::move(piece));
  }
  // Note marks, raised by half their own size: a superscript of the text they follow.
  for (const LineMark& mark : line.marks)
    out.emplace_back(standalone_item({mark.text, mark.x, top + line.baseline - mark.size * 0.5, mark.width, line.height,
                                      mark.size, mark.family ? family_list(*mark.family) : laid.family_list, mark.family,
                                      mark.bold, mark.italic, mark.color, paragraph.index,
                                      static_cast<std::uint32_t>(line_index)}));
}

double PageBuilder::keep_height(const LaidOutParagraph& laid, const std::vector<BodyElement>& elements, std::size_t index) {
  // The room line spacing adds below the last line counted may lie past the bottom, as it
  // may where lines are fitted on a page.
  double hang = 0.0;
  const auto lines_height = [&hang](const LaidOutParagraph& p, std::size_t count) {
    double total = 0.0;
    hang = 0.0;
    for (std::size_t i = 0; i < std::min(count, p.lines.size()); ++i) {
      total += p.lines[i].space_above + p.lines[i].height;
      hang = p.lines[i].hang;
    }
    return total;
  };
  double needed = lines_height(laid, laid.lines.size());
  const ParagraphInfo* previous = laid.paragraph;
  double previous_after = laid.space_after;
  for (std::size_t k = index + 1; k < elements.size() && k <= index + 20; ++k) {
    if (const auto* table = std::get_if<TableInfo>(&elements[k])) {
      const PreparedTable prepared = prepare_table(*table);
      if (!prepared.rows.empty()) needed += previous_after + prepared.rows.front().height;
      hang = 0.0;
      break;
    }
    const auto& next = std::get<ParagraphInfo>(elements[k]);
    const LaidOutParagraph next_laid = layout(next, column_x(), column_width());
    needed += paragraph_gap(previous->style, previous->contextual_spacing, previous_after, next, next_laid.space_before,
                            story_.spacing_adds) +
              next_laid.top_border_extra;
    if (next.keep_next) {
      needed += lines_height(next_laid, next_laid.lines.size());
      previous = &next;
      previous_after = next_laid.space_after;
      continue;
    }
    // Widow control keeps two lines together at each end, so up to three lines go as one.
    const std::size_t lines = next_laid.lines.size();
    needed += lines_height(next_laid, !next.widow_control ? 1 : lines <= 3 ? lines : 2);
    break;
  }
  return needed - hang;
}

void PageBuilder::place_paragraph(const ParagraphInfo& paragraph, const std::vector<BodyElement>& elements,
                                  std::size_t index, std::optional<std::size_t> continue_at) {
  // A page opened for this paragraph before any of its lines is one a later pass can start on.
  const auto new_page = [&](void (PageBuilder::*open)()) {
    next_start_ = fresh_start(index);
    (this->*open)();
    next_start_.reset();
  };
  if (!continue_at && paragraph.page_break_before && !at_top()) {
    new_page(&PageBuilder::close_page);
    if (stopped_) return;
  }
  double a = column_x();
  double width = column_width();
  LaidOutParagraph laid = layout(paragraph, a, width, std::nullopt, beside_drop_cap({}));

  // At the top of a page or column the previous paragraph's space after is dropped, and so
  // is this one's space before where the text just ran on to it.
  const double own_before =
      paragraph_gap(previous_style_, previous_contextual_, 0.0, paragraph, laid.space_before, false);
  const auto before = [&] { return top_for_room_ ? 0.0 : own_before; };
  const double between = paragraph_gap(previous_style_, previous_contextual_, previous_space_after_, paragraph,
                                       laid.space_before, story_.spacing_adds);
  const auto gap = [&] { return at_top() ? before() : between; };

  if (!continue_at && !at_top() && (paragraph.keep_next || paragraph.keep_lines)) {
    const double needed = paragraph.keep_next ? keep_height(laid, elements, index)
                                              : laid.height() - (laid.lines.empty() ? 0.0 : laid.lines.back().hang);
    if (gap() + laid.top_border_extra + needed > bottom() - y_ &&
        own_before + laid.top_border_extra + needed <= empty_page()) {
      new_page(&PageBuilder::break_for_room);
      if (stopped_) return;
    }
  }
  if (column_width() != width) {
    a = column_x();
    width = column_width();
    laid = layout(paragraph, a, width, std::nullopt, beside_drop_cap({}));
  }
  double b = a + width;
  // A paragraph taken up on a later page has its gap, top rule and floats behind it.
  const double paragraph_gap = continue_at ? 0.0 : gap();
  y_ += paragraph_gap;
  settle_section_top();
  // The first line's unit holds the top rule and keeps the paragraph's gap.
  std::size_t unit_begin = flow_.size();
  double unit_top = y_;

  // Paragraphs with the same borders and shading share one box: the one before this left it
  // open, without its bottom rule, and this one draws no top rule.
  const bool in_box = box_.has_value();
  if (!in_box && has_box(paragraph)) box_ = ParagraphBox{&paragraph, y_, y_, flow_.size(), a, width};
  if (!continue_at && paragraph.borders.top && !in_box) {
    const BorderInfo& border = *paragraph.borders.top;
    flow_.emplace_back(LineItem{a, y_, b, y_, normalize_color(border.color, "#CBD5E1"), std::max(border.sz_px, 0.75)});
    y_ += laid.top_border_extra;
  }
  if (box_ && !in_box) box_->rule_top = y_;

  // Lines laid around floats are those of this pass only: a later pass cannot take them up.
  bool banded = false;
  if (!continue_at) register_floats(paragraph, a, b, y_);
  if (!continue_at && !floats_.empty()) {
    std::vector<LineBand> bands = exclusions(laid, y_);
    if (!bands.empty()) {
      banded = true;
      laid = layout(paragraph, a, width, std::nullopt, beside_drop_cap(bands));
      std::vector<LineBand> again = exclusions(laid, y_);
      if (again != bands) laid = layout(paragraph, a, width, std::nullopt, beside_drop_cap(again));
    }
  }

  // Lines continued in another column move across by the columns' distance.
  double dx = 0.0;

  std::size_t count = laid.lines.size();
  const bool single_empty = count == 1 && laid.lines.front().text.empty();  // before the lines give up their text
  const std::size_t first_line = std::min(continue_at.value_or(0), count);
  bool anchored_placed = first_line > 0;
  // The footnotes each line refers to, when the paragraph has any.
  std::vector<NoteList> line_notes;
  if (footnotes_ != nullptr && !paragraph.note_marks.empty())
    for (const Line& line : laid.lines) line_notes.push_back(line_footnotes(laid, line));
  for (std::size_t i = first_line; i < count;) {
    std::size_t group_end = i;
    while (group_end < count && !laid.lines[group_end].page_break_after && !laid.lines[group_end].column_break_after)
      ++group_end;
    const bool ends_with_break = group_end < count;
    const bool column_break = ends_with_break && laid.lines[group_end].column_break_after;
    if (ends_with_break) ++group_end;
    std::size_t fit = 0;
    double total = 0.0;
    double reserved = 0.0;  // footnotes the fitting lines bring to this page
    bool page_has_notes = !page_notes_.empty();
    for (std::size_t k = i; k < group_end; ++k) {
      total += laid.lines[k].space_above + laid.lines[k].advance;
      const auto [all, least] = line_notes.empty() ? std::pair{0.0, 0.0} : footnote_room(line_notes[k], page_has_notes);
      // The room line spacing adds below the last line's text may lie past the bottom.
      const double needed = total - laid.lines[k].hang;
      if (needed + reserved + all > bottom() - y_ + 0.01) {
        // The line stays when its notes can at least begin here; they fill the page.
        if (all > 0.0 && needed + reserved + least <= bottom() - y_ + 0.01) ++fit;
        break;
      }
      reserved += all;
      page_has_notes = page_has_notes || all > 0.0;
      ++fit;
    }
    std::size_t place = fit;
    const std::size_t group = group_end - i;
    if (paragraph.widow_control) {
      if (group - fit == 1 && fit > 1) place = fit - 1;
      // Giving the next page two lines must not leave the first one alone here either.
      if (i == 0 && group >= 2 && place == 1) place = 0;
    }
    if (place == 0 && at_top()) place = std::max<std::size_t>(fit, 1);
    if (place > 0 && !anchored_placed) {
      place_anchored(paragraph, a + dx, b + dx, y_);
      anchored_placed = true;
    }
    for (std::size_t k = i; k < i + place; ++k) {
      const std::size_t begin = k == 0 ? unit_begin : flow_.size();
      const double top = k == 0 ? unit_top : y_;
      y_ += laid.lines[k].space_above;
      const std::size_t line_begin = flow_.size();
      // Each line of the paragraph is emitted once here: its text and runs move to the item.
      emit_line(flow_, laid, k, y_, story_.line_metrics, std::nullopt, &laid.lines[k]);
      if (dx != 0.0)
        for (std::size_t item = line_begin; item < flow_.size(); ++item) shift_item(flow_[item], dx, 0.0);
      if (k == 0 && drop_cap_) emit_drop_cap(laid, y_, dx);
      y_ += laid.lines[k].advance;
      record_unit(begin, top, k == 0 ? paragraph_gap : 0.0);
      if (!line_notes.empty()) add_footnotes(line_notes[k]);
    }
    i += place;
    // A story without pages (a header, a footer) goes on after a page or column break.
    if ((i < count || (ends_with_break && i == group_end)) && std::isfinite(body_bottom_)) {
      next_start_ = fresh_start(index);
      next_start_->resumable = !banded;
      next_start_->line = i;
      if (ends_with_break && i == group_end && !column_break)
        close_page();
      else if (ends_with_break && i == group_end)
        break_column();
      else
        break_for_room();
      next_start_.reset();
      if (stopped_) return;
      // Lines wrapped again to a page of another width cannot be taken up from that page.
      if (column_width() != width && !starts_.empty()) starts_.back().resumable = false;
      dx = column_x() - a;
      // A column of another width: the rest wraps to it. The paragraph is laid out again with
      // its placed lines kept at their width, so the line where they stopped begins there.
      if (i < count && column_width() != width) {
        const double widest = std::max(width, column_width());
        const double right_indent = std::max(paragraph.indent_right, 0.0);
        const auto rows = static_cast<std::size_t>(std::ceil(widest / column_width())) * (count - i) + i + 8;
        std::vector<LineBand> bands(rows, LineBand{0.0, widest - column_width() + right_indent});
        for (std::size_t row = 0; row < i; ++row) bands[row].right = widest - width + right_indent;
        LaidOutParagraph again = layout_paragraph(paragraph, column_x(), widest, std::nullopt, measure_, bands);
        if (i < again.lines.size() && again.lines[i].start == laid.lines[i].start) {
          laid = std::move(again);
          count = laid.lines.size();
          a = column_x();
          width = column_width();
          b = a + width;
          dx = 0.0;
          if (!line_notes.empty()) {
            line_notes.clear();
            for (const Line& line : laid.lines) line_notes.push_back(line_footnotes(laid, line));
          }
        }
      }
      unit_begin = flow_.size();
      unit_top = y_;
    }
  }

  const auto* next = index + 1 < elements.size() ? std::get_if<ParagraphInfo>(&elements[index + 1]) : nullptr;
  const bool box_goes_on = box_ && next != nullptr && same_box(paragraph, *next);
  if (box_ && !box_goes_on) {
    end_box_part(y_);
    box_.reset();
  }
  if (paragraph.borders.bottom && !box_goes_on) {
    const BorderInfo& border = *paragraph.borders.bottom;
    const double rule_y = single_empty ? y_ : y_ + 3.0;
    flow_.emplace_back(LineItem{a + dx, rule_y, b + dx, rule_y, normalize_color(border.color, "#CBD5E1"),
                                std::max(border.sz_px, 1.0)});
    y_ += std::max(border.space, 3.0) + border.sz_px;
  }
  // The rules after the last line travel with it when columns are balanced.
  if (!units_.empty() && units_.back().column == column_ && units_.back().end <= flow_.size()) {
    units_.back().end = flow_.size();
    units_.back().bottom = y_;
  }

  note_endnotes(paragraph);
  previous_space_after_ = laid.space_after;
  previous_style_ = paragraph.style;
  previous_contextual_ = paragraph.contextual_spacing;
}

}  // namespace docx::layout

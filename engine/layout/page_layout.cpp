#include "layout/page_layout.h"

#include <algorithm>
#include <map>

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

void PageBuilder::place_elements(const std::vector<BodyElement>& elements) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (const auto* paragraph = std::get_if<ParagraphInfo>(&elements[i]))
      place_paragraph(*paragraph, elements, i);
    else
      place_table(std::get<TableInfo>(elements[i]));
  }
}

void PageBuilder::finish() {
  if (pages_.empty() || !flow_.empty() || !behind_.empty() || !front_.empty()) close_page();
}

void PageBuilder::close_page() {
  const auto by_stacking = [](const FloatingObject& a, const FloatingObject& b) {
    return a.z_order != b.z_order ? a.z_order < b.z_order : a.placement < b.placement;
  };
  std::stable_sort(behind_.begin(), behind_.end(), by_stacking);
  std::stable_sort(front_.begin(), front_.end(), by_stacking);
  DisplayPage page;
  page.page_number = static_cast<std::uint32_t>(pages_.size() + 1);
  page.width = geometry_.width;
  page.height = geometry_.height;
  page.margin_left = geometry_.left;
  page.margin_right = geometry_.right;
  page.printable_width = geometry_.printable_width;
  page.bg_color = background_color;
  page.items.reserve(flow_.size() + behind_.size() + front_.size() + 1);
  if (watermark) {
    WatermarkItem mark = *watermark;
    mark.x = geometry_.width / 2.0;
    mark.y = geometry_.height / 2.0;
    page.items.emplace_back(std::move(mark));
  }
  for (FloatingObject& object : behind_) page.items.push_back(std::move(object.item));
  for (DisplayItem& item : flow_) page.items.push_back(std::move(item));
  for (FloatingObject& object : front_) page.items.push_back(std::move(object.item));
  pages_.push_back(std::move(page));
  flow_.clear();
  behind_.clear();
  front_.clear();
  floats_.clear();
  y_ = body_top_other;
}

void PageBuilder::emit_label(std::vector<DisplayItem>& out, const LaidOutParagraph& laid, double baseline) {
  const LabelLayout& label = *laid.label;
  TextItem item;
  item.text = label.text;
  item.x = label.x;
  item.y = baseline;
  item.width = label.width;
  item.height = laid.lines.front().height;
  item.font_size = label.size;
  item.font_family = label.family == laid.family_list ? label.family : family_list(label.family);
  item.font_weight = label.bold ? "700" : "400";
  item.font_style = label.italic ? "italic" : "normal";
  item.color = label.color;
  item.paragraph_index = laid.paragraph->index;
  item.max_width = label.width;
  TextItemRun run;
  run.text = label.text;
  run.bold = label.bold;
  run.italic = label.italic;
  run.color = label.color;
  run.font_size = label.size;
  run.width = label.width;
  run.x = label.x;
  item.runs.push_back(std::move(run));
  out.emplace_back(std::move(item));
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
  TextItem item;
  if (taken != nullptr) {
    item.text = std::move(taken->text);
    item.runs = std::move(taken->runs);
  } else {
    item.text = line.text;
    item.runs = line.runs;
  }
  item.x = line.x;
  item.y = top + line.baseline;
  item.width = line.natural_width;
  item.height = line.height;
  item.font_size = laid.font_size;
  item.font_family = laid.family_list;
  item.font_weight = laid.weight;
  item.font_style = laid.style;
  item.color = laid.color;
  item.align = paragraph.align;
  item.paragraph_index = paragraph.index;
  item.line_index = static_cast<std::uint32_t>(line_index);
  item.is_last_line = line.is_last;
  item.max_width = line.max_width;
  // Header and footer text is reachable only through its own paragraph numbers.
  if (story_.header_footer && paragraph.index < HEADER_FOOTER_PARAGRAPH_BASE) with_metrics = false;
  if (with_metrics) item.line = LineMetrics{line.start, line.end, top, line.space_extra, line.left, line.right, text_box};
  out.emplace_back(std::move(item));
  for (const InlinePicture& picture : line.pictures) {
    const ImageRef& image = paragraph.images[picture.image_index];
    for (DisplayItem& piece : picture_items(image, paragraph.index, picture.image_index, picture.x,
                                           top + line.baseline - image.height))
      out.push_back(std::move(piece));
  }
}

double PageBuilder::keep_height(const LaidOutParagraph& laid, const std::vector<BodyElement>& elements, std::size_t index) {
  const auto lines_height = [](const LaidOutParagraph& p, std::size_t count) {
    double total = 0.0;
    for (std::size_t i = 0; i < std::min(count, p.lines.size()); ++i) total += p.lines[i].space_above + p.lines[i].height;
    return total;
  };
  double needed = lines_height(laid, laid.lines.size());
  for (std::size_t k = index + 1; k < elements.size() && k <= index + 20; ++k) {
    if (const auto* table = std::get_if<TableInfo>(&elements[k])) {
      const PreparedTable prepared = prepare_table(*table);
      if (!prepared.rows.empty()) needed += prepared.rows.front().height;
      break;
    }
    const auto& next = std::get<ParagraphInfo>(elements[k]);
    const LaidOutParagraph next_laid = layout(next, geometry_.left, geometry_.printable_width);
    needed += next_laid.space_before + next_laid.top_border_extra;
    if (next.keep_next) {
      needed += lines_height(next_laid, next_laid.lines.size()) + next_laid.space_after;
      continue;
    }
    needed += lines_height(next_laid, next.widow_control ? 2 : 1);
    break;
  }
  return needed;
}

void PageBuilder::place_paragraph(const ParagraphInfo& paragraph, const std::vector<BodyElement>& elements,
                                  std::size_t index) {
  const double a = geometry_.left;
  const double width = geometry_.printable_width;
  const double b = a + width;
  LaidOutParagraph laid = layout(paragraph, a, width);
  if (paragraph.page_break_before && !at_top()) close_page();

  const bool same_style = previous_style_ && *previous_style_ == paragraph.style;
  const double before = same_style && paragraph.contextual_spacing ? 0.0 : laid.space_before;
  const double previous_after = same_style && previous_contextual_ ? 0.0 : previous_space_after_;
  const auto gap = [&] { return before + (at_top() ? 0.0 : previous_after); };

  if (!at_top() && (paragraph.keep_next || paragraph.keep_lines)) {
    const double needed = paragraph.keep_next ? keep_height(laid, elements, index) : laid.height();
    if (gap() + laid.top_border_extra + needed > body_bottom - y_ &&
        before + laid.top_border_extra + needed <= body_bottom - body_top_other)
      close_page();
  }
  y_ += gap();

  if (paragraph.borders.top) {
    const BorderInfo& border = *paragraph.borders.top;
    flow_.emplace_back(LineItem{a, y_, geometry_.width - geometry_.right, y_, normalize_color(border.color, "#CBD5E1"),
                                std::max(border.sz_px, 0.75)});
    y_ += laid.top_border_extra;
  }

  register_floats(paragraph, a, b, y_);
  if (!floats_.empty()) {
    std::vector<LineBand> bands = exclusions(laid, y_);
    if (!bands.empty()) {
      laid = layout(paragraph, a, width, std::nullopt, bands);
      std::vector<LineBand> again = exclusions(laid, y_);
      if (again != bands) laid = layout(paragraph, a, width, std::nullopt, again);
    }
  }

  double part_start = y_;
  const auto left_rule = [&] {
    if (!paragraph.borders.left || y_ <= part_start) return;
    const BorderInfo& border = *paragraph.borders.left;
    const double x = std::max(a + std::max(paragraph.indent_left, 0.0) - 7.0, 10.0);
    flow_.emplace_back(LineItem{x, part_start + 1.0, x, y_ - 1.0, normalize_color(border.color, "#334155"),
                                std::max(border.sz_px, 2.5)});
  };

  const std::size_t count = laid.lines.size();
  const bool single_empty = count == 1 && laid.lines.front().text.empty();  // before the lines give up their text
  bool anchored_placed = false;
  for (std::size_t i = 0; i < count;) {
    std::size_t group_end = i;
    while (group_end < count && !laid.lines[group_end].page_break_after) ++group_end;
    const bool ends_with_break = group_end < count;
    if (ends_with_break) ++group_end;
    std::size_t fit = 0;
    double total = 0.0;
    for (std::size_t k = i; k < group_end; ++k) {
      total += laid.lines[k].space_above + laid.lines[k].advance;
      if (total > body_bottom - y_ + 0.01) break;
      ++fit;
    }
    std::size_t place = fit;
    const std::size_t group = group_end - i;
    if (paragraph.widow_control) {
      if (group - fit == 1 && fit > 1) place = fit - 1;
      if (i == 0 && group >= 2 && fit == 1) place = 0;
    }
    if (place == 0 && at_top()) place = std::max<std::size_t>(fit, 1);
    if (place > 0 && !anchored_placed) {
      place_anchored(paragraph, a, b, y_);
      anchored_placed = true;
    }
    for (std::size_t k = i; k < i + place; ++k) {
      y_ += laid.lines[k].space_above;
      // Each line of the paragraph is emitted once here: its text and runs move to the item.
      emit_line(flow_, laid, k, y_, story_.line_metrics, std::nullopt, &laid.lines[k]);
      y_ += laid.lines[k].advance;
    }
    i += place;
    if (i < count || (ends_with_break && i == group_end)) {
      left_rule();
      close_page();
      part_start = y_;
    }
  }
  left_rule();

  if (paragraph.borders.bottom) {
    const BorderInfo& border = *paragraph.borders.bottom;
    const double rule_y = single_empty ? y_ : y_ + 3.0;
    flow_.emplace_back(LineItem{a, rule_y, geometry_.width - geometry_.right, rule_y,
                                normalize_color(border.color, "#CBD5E1"), std::max(border.sz_px, 1.0)});
    y_ += std::max(border.space, 3.0) + border.sz_px;
  }

  previous_space_after_ = laid.space_after;
  previous_style_ = paragraph.style;
  previous_contextual_ = paragraph.contextual_spacing;
  if (paragraph.section_break_after && !at_top()) close_page();
}

}  // namespace docx::layout

// Drop caps: the letter of a paragraph marked with a drop cap frame stands beside the first
// lines of the paragraph after it, or in the margin to their left.
#include <algorithm>

#include "layout/page_builder.h"

namespace docx::layout {

std::vector<LineBand> PageBuilder::beside_drop_cap(std::vector<LineBand> bands) const {
  if (!drop_cap_ || drop_cap_->cap.in_margin) return bands;
  const double left = drop_cap_->width + drop_cap_->cap.space;
  if (bands.size() < drop_cap_->cap.lines) bands.resize(drop_cap_->cap.lines);
  for (std::size_t k = 0; k < drop_cap_->cap.lines; ++k) bands[k].left = std::max(bands[k].left, left);
  return bands;
}

void PageBuilder::emit_drop_cap(const LaidOutParagraph& laid, double top, double dx) {
  const DropCapLetter letter = std::move(*drop_cap_);
  drop_cap_.reset();
  if (letter.laid.lines.empty() || laid.lines.empty()) return;
  // The baseline of the last line the letter stands beside, as the lines will be placed.
  const std::size_t last = std::min<std::size_t>(letter.cap.lines, laid.lines.size()) - 1;
  double baseline = top;
  for (std::size_t k = 0; k < last; ++k) baseline += laid.lines[k].advance + laid.lines[k + 1].space_above;
  baseline += laid.lines[last].baseline;
  double y = baseline - letter.laid.lines.back().baseline;
  for (std::size_t k = letter.laid.lines.size() - 1; k > 0; --k)
    y -= letter.laid.lines[k - 1].advance + letter.laid.lines[k].space_above;
  const std::size_t begin = flow_.size();
  for (std::size_t k = 0; k < letter.laid.lines.size(); ++k) {
    if (k > 0) y += letter.laid.lines[k].space_above;
    emit_line(flow_, letter.laid, k, y, story_.line_metrics);
    y += letter.laid.lines[k].advance;
  }
  const double shift = dx + (laid.x - letter.laid.x) - (letter.cap.in_margin ? letter.width + letter.cap.space : 0.0);
  if (shift != 0.0)
    for (std::size_t item = begin; item < flow_.size(); ++item) shift_item(flow_[item], shift, 0.0);
}

}  // namespace docx::layout

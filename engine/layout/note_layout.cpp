// Footnotes at the bottom of the page that holds their reference (a note too long for its
// page goes on at the bottom of the next one, under a full-width separator), and endnotes
// after the body.
#include <algorithm>

#include "layout/page_builder.h"

namespace docx::layout {
namespace {

// Word draws the note separator two inches long.
constexpr double kSeparatorLength = 192.0;

// The note's paragraphs in reading order, cell paragraphs of its tables included.
template <typename Visit>
void for_each_note_paragraph(const Note& note, Visit visit) {
  for (const BodyElement& element : note.elements) {
    if (const auto* paragraph = std::get_if<ParagraphInfo>(&element)) {
      visit(*paragraph);
      continue;
    }
    for (const TableRowInfo& row : std::get<TableInfo>(element).rich_rows)
      for (const TableCellInfo& cell : row.cells)
        for (const ParagraphInfo& p : cell.paragraphs) visit(p);
  }
}

// A copy whose own reference mark shows the number the body gave the note.
ParagraphInfo numbered(const ParagraphInfo& paragraph, const std::string& number) {
  ParagraphInfo copy = paragraph;
  for (NoteMark& mark : copy.note_marks)
    if (mark.own) mark.text = number;
  return copy;
}

}  // namespace

std::shared_ptr<const PageBuilder::NoteContent> PageBuilder::note_content(const NoteStories& notes, const NoteMark& mark) {
  const std::string key = (notes.endnotes ? "e:" : "f:") + mark.id;
  if (auto known = note_contents_.find(key); known != note_contents_.end()) return known->second;
  const Note* note = notes.find(mark.id);
  std::shared_ptr<NoteContent> content;
  if (note != nullptr) {
    content = std::make_shared<NoteContent>();
    const PageGeometry& g = frames_[page_.section].geometry;
    for_each_note_paragraph(*note, [&](const ParagraphInfo& p) { content->paragraphs.push_back(numbered(p, mark.text)); });
    for (const ParagraphInfo& p : content->paragraphs) {
      const std::size_t index = content->laid.size();
      content->laid.push_back(layout(p, g.left, g.printable_width));
      const LaidOutParagraph& laid = content->laid.back();
      const std::size_t count = laid.lines.size();
      for (std::size_t k = 0; k < count; ++k) {
        double cost = laid.lines[k].space_above + laid.lines[k].advance;
        if (k == 0) cost += laid.space_before;
        if (k + 1 == count) cost += laid.space_after;
        content->lines.emplace_back(index, k);
        content->costs.push_back(cost);
        content->breakable.push_back(k == 0 || !p.widow_control || (k >= 2 && count - k >= 2));
      }
    }
    if (content->lines.empty()) content.reset();
  }
  note_contents_.emplace(key, content);
  return content;
}

std::size_t PageBuilder::NoteContent::part_end(std::size_t from, std::size_t to) const {
  if (to >= lines.size()) return lines.size();
  std::size_t end = to;
  while (end > from && !breakable[end]) --end;
  if (end > from) return end;
  // No break within: the part runs to the first place it may end.
  end = from + 1;
  while (end < lines.size() && !breakable[end]) ++end;
  return end;
}

PageBuilder::NoteList PageBuilder::line_footnotes(const LaidOutParagraph& laid, const Line& line) {
  NoteList out;
  if (footnotes_ == nullptr) return out;
  const ParagraphInfo& paragraph = *laid.paragraph;
  for (const NoteMark& mark : paragraph.note_marks) {
    if (mark.endnote || mark.own) continue;
    // A mark belongs to the line that holds the character after it (the last line at the end).
    const bool here = (mark.offset >= line.start && mark.offset < line.end) || (line.is_last && mark.offset >= line.start);
    if (!here) continue;
    if (auto content = note_content(*footnotes_, mark)) out.push_back(std::move(content));
  }
  return out;
}

double PageBuilder::separator_height(bool continuation, bool endnotes) {
  std::optional<double>& known = separator_heights_[(endnotes ? 2 : 0) + (continuation ? 1 : 0)];
  if (known) return *known;
  double height = 0.0;
  const NoteStories* stories = endnotes ? endnotes_ : footnotes_;
  const Note* note = stories != nullptr ? stories->of_type(continuation ? "continuationSeparator" : "separator") : nullptr;
  const PageGeometry& g = frames_[page_.section].geometry;
  if (note != nullptr) {
    for_each_note_paragraph(*note, [&](const ParagraphInfo& p) {
      const LaidOutParagraph laid = layout(p, g.left, g.printable_width);
      height += laid.space_before + laid.height() + laid.space_after;
    });
  }
  if (height <= 0.0) {
    // Without a separator note: one line of the default text.
    ParagraphInfo plain;
    height = layout(plain, g.left, g.printable_width).height();
  }
  known = height;
  return height;
}

std::pair<double, double> PageBuilder::footnote_room(const NoteList& notes, bool page_has_notes) {
  if (notes.empty() || !carried_.empty()) return {0.0, 0.0};
  const double separator = page_has_notes ? 0.0 : separator_height(false);
  double all = separator;
  for (const auto& note : notes)
    for (double cost : note->costs) all += cost;
  // The least of the first note that may stand on a page by itself.
  const NoteContent& first = *notes.front();
  double least = separator;
  for (std::size_t i = 0, end = first.part_end(0, 1); i < end; ++i) least += first.costs[i];
  return {all, least};
}

void PageBuilder::add_footnotes(const NoteList& notes) {
  for (const auto& note : notes) {
    const std::size_t total = note->lines.size();
    // Notes wait in order: once one continues on the next page, the later ones follow it.
    if (!carried_.empty()) {
      carried_.push_back({note, 0, total});
      continue;
    }
    const double separator = page_notes_.empty() ? separator_height(false) : 0.0;
    const double lowest = column_ > 0 ? std::max(y_, part_bottom_) : y_;
    double room = body_bottom_ - notes_height_ - lowest - separator;
    std::size_t to = 0;
    double used = 0.0;
    while (to < total && used + note->costs[to] <= room + 0.01) used += note->costs[to++];
    // A split that would leave one line of a paragraph alone moves back to a place that does not.
    if (to > 0 && to < total && !note->breakable[to]) {
      const std::size_t end = note->part_end(0, to);
      to = end < to ? end : 0;
      used = 0.0;
      for (std::size_t i = 0; i < to; ++i) used += note->costs[i];
    }
    if (to > 0) {
      if (page_notes_.empty()) notes_continue_ = false;
      page_notes_.push_back({note, 0, to});
      notes_height_ += separator + used;
    }
    if (to < total) carried_.push_back({note, to, total});
  }
}

void PageBuilder::continue_footnotes() {
  page_notes_.clear();
  notes_height_ = 0.0;
  notes_continue_ = false;
  if (carried_.empty()) return;
  std::vector<PageNote> waiting = std::move(carried_);
  carried_.clear();
  // Continued notes take at most half the page, so the body goes on too.
  const double separator = separator_height(true);
  const double room = std::max((body_bottom_ - y_) / 2.0 - separator, 0.0);
  double used = 0.0;
  for (PageNote& note : waiting) {
    if (!carried_.empty()) {
      carried_.push_back(note);
      continue;
    }
    const NoteContent& content = *note.content;
    const bool first = used == 0.0;
    double taken = 0.0;
    std::size_t to = note.from;
    while (to < note.to && (used + taken + content.costs[to] <= room + 0.01 || (first && to == note.from))) taken += content.costs[to++];
    // Back to a place widow control allows; the page's first part goes on to one if it must.
    if (to < note.to && !content.breakable[to]) {
      const std::size_t end = std::min(content.part_end(note.from, to), note.to);
      to = end < to || first ? end : note.from;
      taken = 0.0;
      for (std::size_t i = note.from; i < to; ++i) taken += content.costs[i];
    }
    if (to == note.from) {
      carried_.push_back(note);
      continue;
    }
    used += taken;
    page_notes_.push_back({note.content, note.from, to});
    if (to < note.to) carried_.push_back({note.content, to, note.to});
  }
  notes_continue_ = true;
  notes_height_ = separator + used;
}

void PageBuilder::emit_footnotes() {
  if (page_notes_.empty()) return;
  const PageGeometry& g = frames_[page_.section].geometry;
  double y = body_bottom_ - notes_height_;
  const double separator = separator_height(notes_continue_);
  const double length = notes_continue_ ? g.printable_width : std::min(kSeparatorLength, g.printable_width);
  flow_.emplace_back(LineItem{g.left, y + separator / 2.0, g.left + length, y + separator / 2.0, "#000000", 0.75});
  y += separator;
  for (const PageNote& note : page_notes_) {
    const NoteContent& content = *note.content;
    for (std::size_t i = note.from; i < note.to; ++i) {
      const auto [p, k] = content.lines[i];
      const LaidOutParagraph& laid = content.laid[p];
      const Line& line = laid.lines[k];
      if (k == 0) y += laid.space_before;
      y += line.space_above;
      emit_line(flow_, laid, k, y, story_.line_metrics);
      y += line.advance;
      if (k + 1 == laid.lines.size()) y += laid.space_after;
    }
  }
}

void PageBuilder::note_endnotes(const ParagraphInfo& paragraph) {
  if (endnotes_ == nullptr) return;
  for (const NoteMark& mark : paragraph.note_marks) {
    if (!mark.endnote || mark.own) continue;
    const bool known = std::any_of(endnote_refs_.begin(), endnote_refs_.end(), [&](const NoteMark& m) { return m.id == mark.id; });
    if (!known) endnote_refs_.push_back(mark);
  }
}

void PageBuilder::place_endnotes() {
  if (endnotes_ == nullptr || endnote_refs_.empty()) return;
  std::vector<BodyElement> elements;
  for (const NoteMark& mark : endnote_refs_) {
    const Note* note = endnotes_->find(mark.id);
    if (note == nullptr) continue;
    for_each_note_paragraph(*note, [&](const ParagraphInfo& p) { elements.emplace_back(numbered(p, mark.text)); });
  }
  if (elements.empty()) return;
  // The separator: a short rule in a line of its own, as Word sets it before the endnotes
  // (the endnotes part's own separator).
  const double height = separator_height(false, true);
  y_ += at_top() ? 0.0 : previous_space_after_;
  if (y_ + height > bottom() && !at_top()) break_for_room();
  flow_.emplace_back(LineItem{column_x(), y_ + height / 2.0, column_x() + std::min(kSeparatorLength, column_width()),
                              y_ + height / 2.0, "#000000", 0.75});
  y_ += height;
  previous_space_after_ = 0.0;
  previous_style_.reset();
  endnote_refs_.clear();
  place_elements(elements);
}

}  // namespace docx::layout

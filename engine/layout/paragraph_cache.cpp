#include "layout/paragraph_cache.h"

#include <cstring>

#include "layout/siphash.h"

namespace docx::layout {
namespace {

// Hashes the key's bytes as they are written; no key text is built.
class KeyWriter {
 public:
  void number(double value) { out_.update({reinterpret_cast<const char*>(&value), sizeof value}); }
  void flag(bool value) { out_.update(value ? "1" : "0"); }
  void text(std::string_view value) {
    number(static_cast<double>(value.size()));
    out_.update(value);
  }
  void optional_number(const std::optional<double>& value) {
    flag(value.has_value());
    if (value) number(*value);
  }
  void optional_text(const std::optional<std::string>& value) {
    flag(value.has_value());
    if (value) text(*value);
  }
  void run(const RunInfo& run) {
    text(run.text);
    flag(run.bold), flag(run.italic), flag(run.underline);
    text(run.color);
    optional_number(run.font_size);
    optional_text(run.font_family);
    flag(run.kerning);
  }

  std::uint64_t finish() const { return out_.finish(); }

 private:
  SipHash13 out_;
};

}  // namespace

std::uint64_t ParagraphCache::key(const ParagraphInfo& p, double x, double width, const std::optional<std::string>& color) {
  KeyWriter w;
  w.number(x), w.number(width);
  w.optional_text(color);
  w.text(p.text);
  w.text(p.align);
  w.text(p.color);
  w.flag(p.bold), w.flag(p.italic);
  w.optional_number(p.font_size);
  w.optional_text(p.font_family);
  w.number(p.indent_left), w.number(p.indent_first_line), w.number(p.indent_right);
  w.number(p.space_before), w.number(p.space_after);
  w.optional_number(p.line_spacing), w.optional_number(p.line_exact), w.optional_number(p.line_at_least);
  w.flag(p.borders.top.has_value());
  if (p.borders.top) w.number(p.borders.top->sz_px), w.number(p.borders.top->space);
  w.number(static_cast<double>(p.runs.size()));
  for (const RunInfo& run : p.runs) w.run(run);
  w.flag(p.list_label.has_value());
  if (p.list_label) w.run(*p.list_label);
  w.number(static_cast<double>(p.note_marks.size()));
  for (const NoteMark& mark : p.note_marks) w.number(mark.offset), w.text(mark.text);
  w.number(p.default_tab_stop);
  w.flag(p.split_page_break_mark);
  w.number(static_cast<double>(p.tab_stops.size()));
  for (const TabStop& stop : p.tab_stops) w.text(stop.kind), w.number(stop.position), w.text(stop.leader);
  w.number(static_cast<double>(p.positional_tabs.size()));
  for (const PositionalTab& tab : p.positional_tabs)
    w.number(tab.offset), w.text(tab.alignment), w.text(tab.relative_to), w.text(tab.leader);
  w.number(static_cast<double>(p.images.size()));
  for (const ImageRef& image : p.images) {
    w.flag(image.anchored);
    w.number(image.width), w.number(image.height), w.number(image.offset);
  }
  return w.finish();
}

std::optional<LaidOutParagraph> ParagraphCache::find(std::uint64_t key, const ParagraphInfo& paragraph) {
  auto it = used_.find(key);
  if (it == used_.end()) {
    auto old = entries_.find(key);
    if (old == entries_.end()) return std::nullopt;
    it = used_.emplace(key, std::move(old->second)).first;
    entries_.erase(old);
  }
  LaidOutParagraph copy = it->second;
  copy.paragraph = &paragraph;
  return copy;
}

void ParagraphCache::store(std::uint64_t key, const LaidOutParagraph& laid) {
  LaidOutParagraph kept = laid;
  kept.paragraph = nullptr;  // bound again on every use
  used_.insert_or_assign(key, std::move(kept));
}

void ParagraphCache::sweep() {
  entries_ = std::move(used_);
  used_.clear();
}

}  // namespace docx::layout

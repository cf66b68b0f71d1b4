#pragma once
// Laid-out paragraphs kept between layout calls, keyed by everything line layout reads, so
// an edit lays out only the paragraphs it changed. Entries not used by a call are dropped at
// its end, which bounds the cache by the document.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "layout/line_layout.h"

namespace docx::layout {

class ParagraphCache {
 public:
  // The key of a paragraph laid out at x with this width and text colour (no float bands).
  std::uint64_t key(const ParagraphInfo& paragraph, double x, double width, const std::optional<std::string>& color);
  // A copy bound to `paragraph`, or nothing.
  std::optional<LaidOutParagraph> find(std::uint64_t key, const ParagraphInfo& paragraph);
  void store(std::uint64_t key, const LaidOutParagraph& laid);
  // Ends a layout call: what it did not use goes.
  void sweep();
  void clear() {
    entries_.clear();
    used_.clear();
  }
  std::size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::uint64_t, LaidOutParagraph> entries_;
  std::unordered_map<std::uint64_t, LaidOutParagraph> used_;
};

}  // namespace docx::layout

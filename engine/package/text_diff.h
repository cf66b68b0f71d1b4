#pragma once
// Where two versions of a part's text differ: an edit splices one range, so the versions
// share a beginning and an end.
#include <cstddef>
#include <string_view>

namespace docx {

struct TextDiff {
  std::size_t same_before = 0;  // bytes equal at the start
  std::size_t same_after = 0;   // bytes equal at the end, not overlapping those at the start

  // [same_before, old_end) of the old text became [same_before, new_end) of the new one.
  std::size_t old_end(std::size_t old_size) const { return old_size - same_after; }
  std::size_t new_end(std::size_t new_size) const { return new_size - same_after; }
};

TextDiff text_diff(std::string_view before, std::string_view after);

}  // namespace docx

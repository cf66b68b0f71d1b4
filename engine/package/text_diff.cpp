#include "package/text_diff.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace docx {

TextDiff text_diff(std::string_view a, std::string_view b) {
  const std::size_t limit = std::min(a.size(), b.size());
  TextDiff diff;
  // A word at a time: the parts are megabytes long and differ in a few bytes.
  std::size_t& at = diff.same_before;
  for (; at + 8 <= limit; at += 8) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a.data() + at, 8);
    std::memcpy(&y, b.data() + at, 8);
    if (x != y) break;
  }
  while (at < limit && a[at] == b[at]) ++at;
  const std::size_t tail_limit = limit - at;
  std::size_t& n = diff.same_after;
  for (; n + 8 <= tail_limit; n += 8) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a.data() + a.size() - n - 8, 8);
    std::memcpy(&y, b.data() + b.size() - n - 8, 8);
    if (x != y) break;
  }
  while (n < tail_limit && a[a.size() - n - 1] == b[b.size() - n - 1]) ++n;
  return diff;
}

}  // namespace docx

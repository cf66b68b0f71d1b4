/*
 * Folds two successive changes into one range wide enough that neither of them touched an element
 * outside it.
 */
#include "model/element_change.h"

#include <algorithm>

namespace docx {

ElementChange combine(const ElementChange& earlier, const ElementChange& later, std::size_t count_a,
                      std::size_t count_c) {
  const std::size_t kept_before = std::min(earlier.first, later.first);
  // With 10 elements, {2, 3, 5} makes 12 and {7, 8, 8} keeps 12; min(10 - 3, 12 - 8) = 4 stay at
  // the end, giving {2, 6, 8}.
  const std::size_t kept_after = std::min(count_a - earlier.old_end, count_c - later.new_end);
  return ElementChange{kept_before,
                       count_a - kept_after,
                       count_c - kept_after,
                       earlier.paragraph_shift + later.paragraph_shift,
                       earlier.text_box_shift + later.text_box_shift,
                       earlier.table_shift + later.table_shift,
                       earlier.byte_shift + later.byte_shift};
}

}  // namespace docx

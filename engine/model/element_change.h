#pragma once
// How the body elements of one model differ from those of an earlier one.
#include <cstddef>
#include <cstdint>

namespace docx {

// Elements [first, old_end) of the earlier model became [first, new_end); the others are the
// same elements, those after the change with their paragraph, text-box and table numbers
// moved by the given amounts (and their byte ranges in the part by byte_shift).
struct ElementChange {
  std::size_t first = 0;
  std::size_t old_end = 0;
  std::size_t new_end = 0;
  std::int64_t paragraph_shift = 0;
  std::int64_t text_box_shift = 0;
  std::int64_t table_shift = 0;
  std::int64_t byte_shift = 0;

  bool renumbers() const { return old_end != new_end || paragraph_shift != 0 || text_box_shift != 0 || table_shift != 0; }
};

// The change from a to c, given the changes a→b and b→c and the element counts of a and c.
ElementChange combine(const ElementChange& earlier, const ElementChange& later, std::size_t count_a,
                      std::size_t count_c);

}  // namespace docx

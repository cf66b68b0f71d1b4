#pragma once
// One tbl of a story. Tables nested in a cell are flattened: their paragraphs join the outer
// cell's paragraphs in reading order, so numbering and the outer grid stay as they are.
#include <cstdint>

#include "model/model_types.h"
#include "model/paragraph_enumerator.h"
#include "model/style_sheet.h"

namespace docx {

// The enumerator has just given the tbl start tag; reads up to its end tag.
TableInfo read_table(ParagraphEnumerator& enumerator, const XmlToken& start, const StyleSheet& sheet,
                     ListCounters& counters, std::uint32_t table_index);

}  // namespace docx

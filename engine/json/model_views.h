#pragma once
// The JSON views of the document model handed to the page. Records written field by field
// keep the key order below; the records built as generic objects (header and footer
// paragraphs, picture list entries) have their keys sorted at every level.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json_value.h"
#include "json/json_writer.h"
#include "model/document_info.h"
#include "model/model_types.h"
#include "package/package.h"

namespace docx::json {

// A BorderInfo record, or null.
void write_border(JsonWriter& out, const std::optional<BorderInfo>& border);
void write_run(JsonWriter& out, const RunInfo& run);
void write_image_ref(JsonWriter& out, const ImageRef& image);
void write_paragraph(JsonWriter& out, const ParagraphInfo& paragraph);
void write_table(JsonWriter& out, const TableInfo& table);
// {"type":"paragraph"|"table", then the record's keys}.
void write_element(JsonWriter& out, const BodyElement& element);
void write_elements(JsonWriter& out, const std::vector<BodyElement>& elements);
void write_page_setup(JsonWriter& out, const PageSetup& setup);

// A header or footer paragraph: the paragraph's keys without `images`, plus `part_slot`.
JsonValue header_footer_paragraph(const ParagraphInfo& paragraph);

// A picture's box in the last layout.
struct ImageBounds {
  std::uint32_t page = 0;
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};
// One entry of the picture list: the picture's keys without rel_id, text_box and vml, plus
// kind, text, paragraph, index and bounds.
JsonValue image_list_entry(const ImageRef& image, std::uint32_t paragraph, std::uint32_t index,
                           const std::optional<ImageBounds>& bounds);

// Counts over the body elements: paragraphs (not cell paragraphs), tables, and the words
// and code points of paragraph texts and table cell texts.
struct BodyCounts {
  std::uint64_t paragraphs = 0, tables = 0, words = 0, chars = 0;
};
BodyCounts count_body(const std::vector<BodyElement>& elements);

std::string document_stats_json(const std::vector<BodyElement>& body, const Package& package,
                                const DocumentInfo& info);

}  // namespace docx::json

#pragma once
// New table rows modelled on an existing row: its row and cell properties without
// revision marks and conditional formatting, one paragraph per cell with the template
// cell's paragraph and run properties, and the given texts.
#include <string>
#include <string_view>
#include <vector>

#include "edit/table_directory.h"
#include "result.h"

namespace docx::edit {

// `xml` is the part that holds `template_row`; `values` has at most one text per template
// cell. The header flag is dropped when `drop_header` (rows inserted above the first row).
Result<std::string> build_row_from_template(std::string_view xml, const DirectoryRow& template_row,
                                            const std::vector<std::string>& values, bool drop_header);

}  // namespace docx::edit

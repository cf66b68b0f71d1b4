#pragma once
// Table markup for the table-editing tests: cells, rows and tables of plain paragraphs.
#include <string>
#include <string_view>
#include <vector>

#include "edit/testing/edit_session.h"

namespace docx::testing {

inline std::string cell(std::string_view text, std::string_view properties = "") {
  return "<w:tc>" + std::string(properties) + plain_paragraph(text) + "</w:tc>";
}

inline std::string row(const std::vector<std::string>& cells, std::string_view properties = "") {
  std::string out = "<w:tr>" + std::string(properties);
  for (const std::string& c : cells) out += c;
  return out + "</w:tr>";
}

inline std::string table(const std::vector<std::string>& rows, int grid_columns) {
  std::string out = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>";
  for (int k = 0; k < grid_columns; ++k) out += "<w:gridCol w:w=\"2000\"/>";
  out += "</w:tblGrid>";
  for (const std::string& r : rows) out += r;
  return out + "</w:tbl>";
}

}  // namespace docx::testing

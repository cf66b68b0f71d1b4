#pragma once
// Template markers in plain texts: variables in braces ({{cliente}}, {fecha}) and bracketed
// notes to fill in ([Nombre del cliente]), skipping citations, [sic] and check boxes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace docx::edit {

struct Marker {
  std::uint32_t item = 0;  // index of the text in the input list
  std::string kind;        // "field" or "pending"
  std::string syntax;      // "double", "single" or "bracket"
  std::string raw;
  std::optional<std::string> key;
  std::optional<std::string> hint;
  std::uint32_t offset = 0;  // code points
  std::uint32_t length = 0;  // code points
};

// Every marker of one text, left to right.
std::vector<Marker> scan_markers(std::string_view text, std::uint32_t item = 0);

// JSON list of texts in, JSON list of markers out (keys sorted).
Result<std::string> scan_markers_json(std::string_view texts_json);

}  // namespace docx::edit

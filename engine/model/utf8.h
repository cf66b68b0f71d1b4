#pragma once
// Code-point helpers for texts the XML layer already checked as UTF-8; offsets in the model
// count code points.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/text_encoding.h"  // append_utf8

namespace docx {

std::vector<char32_t> decode_utf8(std::string_view text);
std::uint32_t count_code_points(std::string_view text);

}  // namespace docx

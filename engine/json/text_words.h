#pragma once
// Word and character counts and trimming by Unicode white space, for statistics and the
// plain-text view.
#include <cstdint>
#include <string_view>

namespace docx::json {

std::uint64_t count_code_points(std::string_view text);
// Runs of non-white-space characters.
std::uint64_t count_words(std::string_view text);
// The text without leading and trailing Unicode white space.
std::string_view trim_spaces(std::string_view text);

}  // namespace docx::json

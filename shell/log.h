#pragma once
// The shell's own lines on standard output and standard error, each with one fixed tag.
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::string_view kLogTag = "[quillory shell]";

void log_info(std::string_view line);
void log_error(std::string_view line);

// A text between double quotes with backslashes and double quotes escaped.
std::string quoted_text(std::string_view text);

}  // namespace shell

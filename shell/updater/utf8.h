#pragma once
// The few UTF-8 checks the updater needs on texts from the environment and the feed.
#include <string_view>

namespace shell::updater {

bool is_valid_utf8(std::string_view text);

// Drops Unicode white space (White_Space property) from both ends.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace shell::updater

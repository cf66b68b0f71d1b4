#pragma once
#include <chrono>
#include <string>

namespace quillory::backend {

// ISO 8601 UTC text with milliseconds, as JavaScript's Date.toISOString writes it.
std::string iso_time(std::chrono::system_clock::time_point when);
inline std::string iso_now() { return iso_time(std::chrono::system_clock::now()); }

}  // namespace quillory::backend

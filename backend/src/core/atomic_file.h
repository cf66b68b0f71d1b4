#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace quillory::backend {

// Writes through a hidden temporary file in the same folder, fsyncs it, renames it over
// `target` and fsyncs the folder, so a crash leaves either the old or the new content.
// A new file gets `new_file_mode`; an existing one keeps its mode. Throws std::system_error.
void write_file_atomic(const std::filesystem::path& target, std::string_view data, mode_t new_file_mode);

}  // namespace quillory::backend

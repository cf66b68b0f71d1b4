#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string_view>

namespace quillory::backend {

// Writes through a hidden temporary file in the same folder, fsyncs it, renames it over
// `target` and fsyncs the folder, so a crash leaves either the old or the new content.
// A new file gets `new_file_mode`; an existing one keeps its mode. Throws std::system_error.
void write_file_atomic(const std::filesystem::path& target, std::string_view data, mode_t new_file_mode);

// Whether a file name is one of write_file_atomic's temporary files: ".<name>.tmp-XXXXXX".
bool is_atomic_write_leftover(std::string_view name);

// Removes the temporary files that a write cut short by a kill left behind: the user's own
// regular files named as above and last changed before `before`, in `folder` and, with
// `recursive`, in its subfolders that are not hidden (at most `max_folders` folders).
// Returns how many were removed.
std::size_t remove_atomic_write_leftovers(const std::filesystem::path& folder, std::chrono::system_clock::time_point before,
                                          bool recursive, std::size_t max_folders = 10000);

}  // namespace quillory::backend

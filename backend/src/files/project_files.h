#pragma once
// File operations inside one project, on paths that PathResolver produced.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "files/path_resolver.h"

namespace quillory::backend {

inline constexpr std::uintmax_t kMaxFileBytes = 256u * 1024u * 1024u;
inline constexpr std::size_t kMaxTreeEntries = 5000;
inline constexpr std::string_view kTrashFolder = "papelera";

// "folder", "docx", "pdf", "md", "image" or "other".
std::string file_kind(const std::filesystem::path& path);
// Plain text formats besides notes (.txt, .csv, .json, .html, .htm, .xml), which the
// assistant reads and searches as they are.
bool is_plain_text(const std::filesystem::path& path);
std::string content_type_for(const std::filesystem::path& path);
std::string iso_mtime(const std::filesystem::path& path);

std::string read_project_file(const std::filesystem::path& path);
void write_project_file(const PathResolver& resolver, const std::filesystem::path& path, std::string_view data);
void make_project_folder(const PathResolver& resolver, const std::filesystem::path& path);
// Moves a file (or, with `folder`, a folder) into the project's trash and returns its new
// place; an earlier trashed item of the same name is never overwritten.
std::filesystem::path move_to_trash(const PathResolver& resolver, const std::filesystem::path& path, bool folder);
// Refuses an existing destination and a folder moved into itself.
void move_project_entry(const PathResolver& resolver, const std::filesystem::path& from, const std::filesystem::path& to);

// Regular files directly in a project folder: {"files":[{name,size,modified}]}.
nlohmann::json list_project_folder(const std::filesystem::path& folder);
// Every visible entry of the project: {"entries":[{path,kind,modified}],"truncated":bool}.
nlohmann::json project_tree(const PathResolver& resolver, std::size_t limit = kMaxTreeEntries);

}  // namespace quillory::backend

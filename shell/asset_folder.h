#pragma once
// Serves the built web interface from a folder on disk. Request paths never leave it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct FolderAsset {
  std::string content_type;
  std::string body;
};

// The file for a request path ("/" means index.html), or nothing when it is missing or
// the path would escape the folder.
std::optional<FolderAsset> read_folder_asset(const std::filesystem::path& folder, std::string_view request_path);

std::string content_type_for(std::string_view file_name);

}  // namespace shell

#include "asset_folder.h"

#include <array>
#include <fstream>
#include <sstream>
#include <utility>

namespace shell {

std::string content_type_for(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
  }};
  for (const auto& [ext, type] : kTypes) {
    if (file_name.size() >= ext.size() && file_name.substr(file_name.size() - ext.size()) == ext) {
      return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::optional<FolderAsset> read_folder_asset(const std::filesystem::path& folder, std::string_view request_path) {
  std::string relative(request_path);
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  if (relative.empty()) relative = "index.html";
  const std::filesystem::path candidate = std::filesystem::path(relative).lexically_normal();
  // Refuse absolute paths and anything that climbs out of the folder.
  if (candidate.is_absolute() || candidate.empty() || *candidate.begin() == "..") return std::nullopt;
  std::ifstream file(folder / candidate, std::ios::binary);
  if (!file || std::filesystem::is_directory(folder / candidate)) return std::nullopt;
  std::ostringstream body;
  body << file.rdbuf();
  return FolderAsset{content_type_for(candidate.filename().string()), std::move(body).str()};
}

}  // namespace shell

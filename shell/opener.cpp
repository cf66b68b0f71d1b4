#include "opener.h"

#include <array>
#include <cctype>
#include <filesystem>

#include "platform/platform.h"

namespace shell {

bool opener_allows(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kPrefixes{"mailto:", "tel:", "http://", "https://"};
  for (std::string_view prefix : kPrefixes) {
    if (url.size() < prefix.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < prefix.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(url[i])) == prefix[i];
    }
    if (same) return true;
  }
  return false;
}

bool open_url(const std::string& url, std::string* error) {
  if (!opener_allows(url)) {
    if (error != nullptr) *error = "the opener does not open this address: " + url;
    return false;
  }
  return platform::open_with_default_handler(url, error);
}

bool reveal_item_in_dir(const std::string& path, std::string* error) {
  std::error_code failed;
  if (!std::filesystem::path(path).is_absolute() || !std::filesystem::exists(path, failed)) {
    if (error != nullptr) *error = "no such file: " + path;
    return false;
  }
  return platform::reveal_in_file_manager(path, error);
}

}  // namespace shell

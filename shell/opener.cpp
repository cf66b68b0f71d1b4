#include "opener.h"

#include <filesystem>

#include "config/capabilities.h"
#include "platform/platform.h"

namespace shell {

bool open_url(const std::string& url, std::string* error) {
  if (!config::opener_scope_allows(url)) {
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

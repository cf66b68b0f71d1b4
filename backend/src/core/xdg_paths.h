#pragma once
#include <filesystem>

namespace quillory::backend {

struct AppDirs {
  std::filesystem::path data;    // the database
  std::filesystem::path config;  // the secrets file
  std::filesystem::path home;    // the user's home folder
};

// Resolves $XDG_DATA_HOME / $XDG_CONFIG_HOME (falling back to ~/.local/share and ~/.config)
// and creates our own folders there, readable only by the user.
AppDirs resolve_app_dirs();

}  // namespace quillory::backend

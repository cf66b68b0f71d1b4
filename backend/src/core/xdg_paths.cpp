#include "core/xdg_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quillory::backend {
namespace {

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  throw std::runtime_error("cannot find the home folder");
}

std::filesystem::path xdg_base(const char* variable, const std::filesystem::path& fallback) {
  // The XDG rules ignore relative values.
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  return fallback;
}

std::filesystem::path private_folder(const std::filesystem::path& base) {
  const auto folder = base / "quillory";
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  return folder;
}

}  // namespace

AppDirs resolve_app_dirs() {
  const auto home = home_folder();
  AppDirs dirs;
  dirs.home = home;
  dirs.data = private_folder(xdg_base("XDG_DATA_HOME", home / ".local" / "share"));
  dirs.config = private_folder(xdg_base("XDG_CONFIG_HOME", home / ".config"));
  return dirs;
}

}  // namespace quillory::backend

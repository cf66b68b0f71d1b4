#pragma once
// Which folders may be projects, and whether a registered project's folder is still the
// one the user picked. Both are checked when a project is added and again every time its
// folder is opened: the folder could have been swapped for a symlink to somewhere else
// (the service's own secrets, the system) after it was added.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quillory::backend {

struct FolderRules {
  std::filesystem::path home;
  std::filesystem::path data_dir;
  std::filesystem::path config_dir;
  uid_t owner = 0;
};

// The rules for the user running the service.
FolderRules folder_rules(std::filesystem::path home, std::filesystem::path data_dir, std::filesystem::path config_dir);

// The real directory a project root is: recorded when the project is added.
struct RootIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const RootIdentity&) const = default;
};

// Why a canonical folder may not be a project (a Spanish message), or nothing: the file
// system root, the home folder or a hidden folder directly under it, the service's own
// folders, the operating system's trees, or a folder of another user.
std::optional<std::string> refused_folder_reason(const std::filesystem::path& canonical, const FolderRules& rules);

// True when `candidate` is `base` or lies below it (both canonical).
bool path_within(const std::filesystem::path& base, const std::filesystem::path& candidate);

// The identity of a real directory (a symlink is not followed); nothing otherwise.
std::optional<RootIdentity> directory_identity(const std::filesystem::path& path);

struct CheckedRoot {
  std::filesystem::path path;
  RootIdentity identity;
};

// Checks a registered root before anything in it is read or written: still a real
// directory at the path recorded (no symlink on the way), still the same directory when
// an identity was recorded, and still allowed by the rules. Throws ApiError 404 when it
// is gone, 409 when it was swapped, 403 when the rules refuse it.
CheckedRoot check_project_root(const std::string& stored_path, const std::optional<RootIdentity>& recorded,
                               const FolderRules& rules);

}  // namespace quillory::backend

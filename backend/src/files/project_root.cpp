#include "files/project_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "core/api_error.h"

namespace quillory::backend {
namespace fs = std::filesystem;
namespace {

// The operating system's own trees, refused with everything below them (a data disk
// mounted under /mnt, /media or /srv stays allowed). Top-level "lib*" folders too.
constexpr std::array<std::string_view, 13> kSystemTrees = {"bin", "boot", "dev", "etc", "opt", "proc", "root",
                                                           "run", "sbin", "snap", "sys", "usr", "var"};

fs::path canonical_or_self(const fs::path& path) {
  if (path.empty()) return path;
  std::error_code ec;
  auto canonical = fs::canonical(path, ec);
  return ec ? path.lexically_normal() : canonical;
}

// The first component of `inside` below `base` ("" when they are the same folder).
std::string first_component_below(const fs::path& base, const fs::path& inside) {
  const std::string& b = base.native();
  const std::string rest = inside.native().substr(b.size());
  const std::size_t start = rest.find_first_not_of('/');
  if (start == std::string::npos) return {};
  return rest.substr(start, rest.find('/', start) - start);
}

bool overlaps(const fs::path& a, const fs::path& b) {
  return !a.empty() && !b.empty() && (path_within(a, b) || path_within(b, a));
}

[[noreturn]] void swapped() {
  throw ApiError(409,
                 "La carpeta del proyecto cambió desde que se agregó (ahora es un enlace u otra carpeta); por seguridad "
                 "no se abre. Si es la carpeta correcta, vuelve a agregarla.");
}

}  // namespace

bool path_within(const fs::path& base, const fs::path& candidate) {
  const std::string& b = base.native();
  const std::string& c = candidate.native();
  if (c == b) return true;
  return !b.empty() && c.size() > b.size() && c.compare(0, b.size(), b) == 0 && (b.back() == '/' || c[b.size()] == '/');
}

FolderRules folder_rules(fs::path home, fs::path data_dir, fs::path config_dir) {
  return FolderRules{canonical_or_self(home), canonical_or_self(data_dir), canonical_or_self(config_dir), ::geteuid()};
}

std::optional<std::string> refused_folder_reason(const fs::path& canonical, const FolderRules& rules) {
  if (canonical == canonical.root_path() || (!rules.home.empty() && canonical == rules.home)) {
    return "No se puede usar la carpeta raíz ni la carpeta personal como proyecto.";
  }
  // The service's own folders hold the database and the secrets; the file API must not reach them.
  if (overlaps(canonical, rules.data_dir) || overlaps(canonical, rules.config_dir)) {
    return "Esa carpeta guarda datos internos de Quillory; elige otra.";
  }
  if (!rules.home.empty() && path_within(rules.home, canonical)) {
    if (const std::string top = first_component_below(rules.home, canonical); !top.empty() && top.front() == '.') {
      return "Las carpetas ocultas de la carpeta personal (como .ssh o .config) guardan claves y ajustes; elige otra.";
    }
  } else {
    const std::string top = first_component_below(canonical.root_path(), canonical);
    for (std::string_view tree : kSystemTrees) {
      if (top == tree) return "Esa carpeta es del sistema operativo (/" + top + "); elige una carpeta tuya.";
    }
    if (top.rfind("lib", 0) == 0) return "Esa carpeta es del sistema operativo (/" + top + "); elige una carpeta tuya.";
  }
  // A folder still to be created will be the user's own.
  struct stat st{};
  if (::stat(canonical.c_str(), &st) == 0 && st.st_uid != rules.owner) {
    return "Esa carpeta es de otro usuario; elige una carpeta tuya.";
  }
  return std::nullopt;
}

std::optional<RootIdentity> directory_identity(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return RootIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

CheckedRoot check_project_root(const std::string& stored_path, const std::optional<RootIdentity>& recorded,
                               const FolderRules& rules) {
  const fs::path stored(stored_path);
  struct stat st{};
  if (::lstat(stored.c_str(), &st) != 0) throw not_found("La carpeta del proyecto no existe.");
  if (!S_ISDIR(st.st_mode)) swapped();
  // The path was canonical when it was added: a symlink now on the way means a swap.
  std::error_code ec;
  const fs::path canonical = fs::canonical(stored, ec);
  if (ec) throw not_found("La carpeta del proyecto no existe.");
  if (canonical != stored) swapped();
  const RootIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (recorded && *recorded != identity) swapped();
  if (auto reason = refused_folder_reason(canonical, rules)) throw ApiError(403, *reason);
  return {canonical, identity};
}

}  // namespace quillory::backend

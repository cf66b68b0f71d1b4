/*
 * Turns a client's relative path into an absolute one and refuses what leaves the project or
 * enters the hidden folder. The text is first split and validated without touching the disk, then
 * walked from the canonical root one segment at a time. Each folder link on the way is replaced by
 * its real target and checked at once, so the path built so far stays canonical. Failures are
 * thrown as ApiError with a status and a text for the user.
 */
#include "files/path_resolver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/api_error.h"
#include "core/json_util.h"
#include "files/project_root.h"

namespace quillory::backend {
namespace fs = std::filesystem;
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The returned views point into `relative`, which must outlive them. Doubled or trailing slashes
// produce empty segments, which validate_segment then refuses: "documentos/" splits into
// "documentos" and "".
std::vector<std::string_view> split_relative(std::string_view relative) {
  if (relative.empty()) throw bad_request("Falta la ruta.");
  if (relative.size() > kMaxPathBytes) throw bad_request("La ruta es demasiado larga.");
  if (relative.front() == '/') throw bad_request("La ruta debe ser relativa al proyecto.");
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    segments.push_back(relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  for (std::string_view segment : segments) validate_segment(segment);
  // Case is ignored, so ".Quillory/x" is refused like ".quillory/x". Only the first segment
  // matters here; resolve() covers the hidden folder reached through a link.
  if (equals_ignoring_case(segments.front(), kHiddenFolder)) {
    throw ApiError(403, "Esa carpeta es interna de Quillory.");
  }
  return segments;
}

// Where a symlink finally points, even when the end of the chain does not exist yet
// (weakly_canonical alone would keep a dangling link's own name).
fs::path follow_links(fs::path path) {
  // Each pass follows one link, and the bound ends link cycles. For a link to a missing
  // outside/nuevo.txt, the first pass moves to that path, and the second finds no link there and
  // returns it in canonical form.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      std::error_code ec;
      fs::path resolved = fs::weakly_canonical(path, ec);
      if (ec) throw ApiError(403, "La ruta sale de la carpeta del proyecto.");
      return resolved;
    }
    std::error_code ec;
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) throw ApiError(403, "La ruta sale de la carpeta del proyecto.");
    // A relative link target counts from the folder that holds the link, not from the process's
    // working directory.
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  throw ApiError(403, "La ruta tiene demasiados enlaces.");
}

}  // namespace

bool is_project_folder(std::string_view name) {
  return std::find(kProjectFolders.begin(), kProjectFolders.end(), name) != kProjectFolders.end();
}

// The length limit counts bytes, not characters, so accented letters use up more of it. A NUL must
// be refused because the system calls would end the path there and act on another name than the
// one checked.
void validate_segment(std::string_view segment) {
  if (segment.empty()) throw bad_request("La ruta tiene un nombre vacío.");
  if (segment == "." || segment == "..") throw bad_request("La ruta no puede contener \".\" ni \"..\".");
  if (segment.size() > 255) throw bad_request("Un nombre de la ruta es demasiado largo.");
  for (char c : segment) {
    if (c == '\0' || c == '/' || c == '\\') throw bad_request("La ruta contiene un carácter no permitido.");
  }
  if (!is_valid_utf8(segment)) throw bad_request("La ruta no es texto UTF-8 válido.");
}

PathResolver::PathResolver(const fs::path& root) {
  std::error_code ec;
  // Made canonical once, so that later comparisons with resolved paths are not upset by links in
  // the root's own path.
  root_ = fs::canonical(root, ec);
  if (ec || !fs::is_directory(root_, ec)) throw not_found("La carpeta del proyecto no existe.");
}

bool PathResolver::contains(const fs::path& canonical) const {
  // The hidden folder lies below the root, so it has to be excluded separately.
  return path_within(root_, canonical) && !path_within(hidden_folder(), canonical);
}

void PathResolver::check_inside(const fs::path& canonical) const {
  if (!path_within(root_, canonical)) throw ApiError(403, "La ruta sale de la carpeta del proyecto.");
  if (path_within(hidden_folder(), canonical)) throw ApiError(403, "Esa carpeta es interna de Quillory.");
}

fs::path PathResolver::resolve(std::string_view relative) const {
  const auto segments = split_relative(relative);
  fs::path current = root_;
  bool exists = true;
  // Covers all segments but the last, which has its own rules below. With "atajo" linking to
  // "documentos", "atajo/a.md" continues from root/documentos.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    fs::path next = current / std::string(segments[i]);
    struct stat st{};
    if (exists && ::lstat(next.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        next = fs::canonical(next, ec);
        if (ec) throw not_found("La carpeta de la ruta no existe.");
        check_inside(next);
      } else if (!S_ISDIR(st.st_mode)) {
        throw bad_request("Una parte de la ruta no es una carpeta.");
      }
    } else {
      exists = false;  // everything below is new and named by validated segments
    }
    current = std::move(next);
  }
  fs::path target = current / std::string(segments.back());
  struct stat st{};
  // The link's destination is only checked; the returned path still names the link itself.
  if (exists && ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) check_inside(follow_links(target));
  // Catches the hidden folder behind a link to the root: with such a link "l", the parent of
  // "l/.quillory/x" is the hidden folder, although the first segment was harmless.
  check_inside(target.parent_path());
  // The same detour with the hidden folder as the last segment, where the parent is the root and
  // passes the check above.
  if (target.parent_path() == root_ && equals_ignoring_case(segments.back(), kHiddenFolder)) {
    throw ApiError(403, "Esa carpeta es interna de Quillory.");
  }
  return target;
}

// The folder need not exist: only a link in its place is examined.
fs::path PathResolver::resolve_folder(std::string_view dir) const {
  if (!is_project_folder(dir)) throw bad_request("Carpeta de proyecto desconocida.");
  const fs::path folder = root_ / std::string(dir);
  struct stat st{};
  if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) check_inside(follow_links(folder));
  return folder;
}

fs::path PathResolver::resolve_file(std::string_view dir, std::string_view name) const {
  if (!is_project_folder(dir)) throw bad_request("Carpeta de proyecto desconocida.");
  validate_segment(name);
  return resolve(std::string(dir) + "/" + std::string(name));
}

std::string PathResolver::relative_text(const fs::path& inside) const {
  const std::string& r = root_.native();
  const std::string& p = inside.native();
  // The extra 1 is the slash: with root "/p", "/p/a/b.md" becomes "a/b.md". The root itself has
  // nothing after it and comes back unchanged, as an absolute path.
  if (p.size() > r.size() + 1 && p.compare(0, r.size(), r) == 0) return p.substr(r.size() + 1);
  return p;
}

}  // namespace quillory::backend

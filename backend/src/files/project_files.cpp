/*
 * Reads, writes, lists, moves and trashes project files, and derives their kind and content type
 * from the extension. The functions that take a path expect one already resolved by PathResolver;
 * those that create folders or write through a link check containment again on the real path.
 * Existence is tested without following links, so a dangling link still counts as an entry. Moves
 * and trashing share a rename that does not replace its destination, and nothing here deletes a
 * file outright.
 */
#include "files/project_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/api_error.h"
#include "core/atomic_file.h"
#include "core/time_text.h"

namespace quillory::backend {
namespace fs = std::filesystem;
namespace {

// The result keeps its dot: "Informe.DOCX" gives ".docx" and "a.tar.gz" gives ".gz". A name
// without an extension gives an empty string.
std::string lower_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

bool is_hidden_name(const std::string& name) { return !name.empty() && name.front() == '.'; }

// rename(2) that never replaces an existing destination.
bool rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno == EINVAL || errno == ENOSYS) {
    // file systems without RENAME_NOREPLACE
    struct stat st{};
    // Here the check has to be a separate step before the plain rename. lstat makes a dangling
    // link count as taken too.
    if (::lstat(to.c_str(), &st) == 0) return false;
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
  }
  // errno belongs to the last call that failed, which is the plain rename when the fallback was
  // tried.
  throw ApiError(500, "No se pudo mover: " + std::string(std::strerror(errno)) + ".");
}

// Any lstat failure counts as absent, and `out` is then left untouched.
bool exists_no_follow(const fs::path& path, struct stat* out = nullptr) {
  struct stat st{};
  const bool found = ::lstat(path.c_str(), &st) == 0;
  if (found && out) *out = st;
  return found;
}

// Folders that already exist are not an error, so it can be called before each write. Since
// contains() also excludes the hidden folder, this cannot be used to prepare the trash.
void create_inside(const PathResolver& resolver, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw ApiError(500, "No se pudo crear la carpeta: " + ec.message() + ".");
  // A racing symlink swap could only have redirected us outside; check the result.
  const fs::path real = fs::canonical(folder, ec);
  if (ec || !resolver.contains(real)) throw ApiError(403, "La ruta sale de la carpeta del proyecto.");
}

}  // namespace

// Goes by the name alone; the content is not opened. Plain text such as ".txt" is "other" here and
// is recognised by is_plain_text instead.
std::string file_kind(const fs::path& path) {
  const std::string ext = lower_extension(path);
  if (ext == ".docx") return "docx";
  if (ext == ".pdf") return "pdf";
  if (ext == ".md" || ext == ".markdown") return "md";
  static const std::vector<std::string> images = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg", ".bmp"};
  if (std::find(images.begin(), images.end(), ext) != images.end()) return "image";
  return "other";
}

bool is_plain_text(const fs::path& path) {
  static const std::vector<std::string> texts = {".txt", ".csv", ".json", ".html", ".htm", ".xml"};
  return std::find(texts.begin(), texts.end(), lower_extension(path)) != texts.end();
}

// Types left out on purpose of the list end in the generic one: ".svg" is an "image" to file_kind
// and ".html" is plain text to is_plain_text, yet both are sent as application/octet-stream.
std::string content_type_for(const fs::path& path) {
  const std::string ext = lower_extension(path);
  if (ext == ".md" || ext == ".markdown") return "text/markdown; charset=utf-8";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".docx") return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".webp") return "image/webp";
  return "application/octet-stream";  // never rendered as markup by the page
}

// Follows links, so a link shows its target's time. Returns an empty string when the file cannot
// be examined.
std::string iso_mtime(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return {};
  const auto when = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return iso_time(when);
}

std::string read_project_file(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) throw not_found("El archivo no existe.");
  if (S_ISDIR(st.st_mode)) throw bad_request("La ruta es una carpeta, no un archivo.");
  // Checked before opening, because opening something like a named pipe could block.
  if (!S_ISREG(st.st_mode)) throw bad_request("La ruta no es un archivo normal.");
  // The size is checked before the buffer is allocated, so a huge file costs no memory.
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) throw ApiError(413, "El archivo es demasiado grande.");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ApiError(500, "No se pudo leer el archivo.");
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  // The file may have shrunk since stat; without this cut the text would end in NUL bytes. Bytes
  // added after stat are not read.
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

void write_project_file(const PathResolver& resolver, const fs::path& path, std::string_view data) {
  if (data.size() > kMaxFileBytes) throw ApiError(413, "El archivo es demasiado grande.");
  fs::path target = path;
  struct stat st{};
  if (exists_no_follow(path, &st) && S_ISLNK(st.st_mode)) {
    // Write through a link that stays inside the project instead of replacing the link.
    std::error_code ec;
    target = fs::weakly_canonical(path, ec);
    if (ec || !resolver.contains(target)) throw ApiError(403, "La ruta sale de la carpeta del proyecto.");
  }
  // Looks at the target again because it may have changed above: a link to a folder is refused
  // here as well.
  if (exists_no_follow(target, &st) && S_ISDIR(st.st_mode)) throw conflict("Ya existe una carpeta con ese nombre.");
  create_inside(resolver, target.parent_path());
  try {
    write_file_atomic(target, data, 0644);
  } catch (const std::system_error& error) {
    throw ApiError(500, "No se pudo guardar el archivo: " + std::string(error.code().message()) + ".");
  }
}

// The check comes first because create_inside accepts an existing folder silently. Missing parent
// folders are created along with the new one.
void make_project_folder(const PathResolver& resolver, const fs::path& path) {
  struct stat st{};
  if (exists_no_follow(path, &st)) {
    throw conflict(S_ISDIR(st.st_mode) ? "La carpeta ya existe." : "Ya existe un archivo con ese nombre.");
  }
  create_inside(resolver, path);
}

// Keeps the entry's relative path below the trash folder, so equal names from different folders do
// not collide. `path` must lie below the root: relative_text returns other paths whole, and
// joining an absolute path would discard the trash prefix. A link is moved itself, not its target.
fs::path move_to_trash(const PathResolver& resolver, const fs::path& path, bool folder) {
  struct stat st{};
  if (!exists_no_follow(path, &st)) throw not_found(folder ? "La carpeta no existe." : "El archivo no existe.");
  if (folder && !S_ISDIR(st.st_mode)) throw bad_request("La ruta no es una carpeta.");
  if (!folder && S_ISDIR(st.st_mode)) throw bad_request("La ruta es una carpeta, no un archivo.");
  const fs::path relative = resolver.relative_text(path);
  const fs::path base = resolver.hidden_folder() / kTrashFolder / relative;
  std::error_code ec;
  fs::create_directories(base.parent_path(), ec);
  if (ec) throw ApiError(500, "No se pudo preparar la papelera del proyecto.");
  const std::string stem = base.stem().string();
  const std::string ext = base.extension().string();
  // The first copy keeps its name and later ones are numbered from 2: "a.md", then "a (2).md", "a
  // (3).md". The rename itself detects a taken name, so no separate check is needed.
  for (int copy = 1; copy < 10000; ++copy) {
    const fs::path candidate =
        copy == 1 ? base : base.parent_path() / (stem + " (" + std::to_string(copy) + ")" + ext);
    if (rename_no_replace(path, candidate)) return candidate;
  }
  throw ApiError(500, "La papelera del proyecto tiene demasiadas copias de ese nombre.");
}

void move_project_entry(const PathResolver& resolver, const fs::path& from, const fs::path& to) {
  struct stat st{};
  if (!exists_no_follow(from, &st)) throw not_found("El origen no existe.");
  if (from == resolver.root()) throw bad_request("No se puede mover la carpeta del proyecto.");
  const std::string& f = from.native();
  const std::string& t = to.native();
  // The slash test separates children from siblings with the same beginning: moving "/p/a" to
  // "/p/a/b" is refused, while "/p/ab" is allowed.
  if (S_ISDIR(st.st_mode) && (t == f || (t.size() > f.size() && t.compare(0, f.size(), f) == 0 && t[f.size()] == '/'))) {
    throw bad_request("No se puede mover una carpeta dentro de sí misma.");
  }
  struct stat parent{};
  // Unlike a write, a move does not create the destination folder; it must already exist.
  if (::stat(to.parent_path().c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) {
    throw not_found("La carpeta de destino no existe.");
  }
  if (exists_no_follow(to)) throw conflict("Ya existe un archivo o carpeta con ese nombre en el destino.");
  // Covers an entry that appeared in the destination after the check above.
  if (!rename_no_replace(from, to)) throw conflict("Ya existe un archivo o carpeta con ese nombre en el destino.");
}

// Lists regular files only, without subfolders or links. A folder that is missing or cannot be
// read gives an empty list instead of an error.
nlohmann::json list_project_folder(const fs::path& folder) {
  nlohmann::json files = nlohmann::json::array();
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  // Directory order is unspecified, so sorting keeps the answer stable between calls.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    struct stat st{};
    if (is_hidden_name(name) || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back({{"name", name},
                     {"size", static_cast<std::uint64_t>(st.st_size)},
                     {"modified", iso_mtime(entry.path())},
                     {"kind", file_kind(entry.path())}});
  }
  return nlohmann::json{{"files", std::move(files)}};
}

nlohmann::json project_tree(const PathResolver& resolver, std::size_t limit) {
  nlohmann::json entries = nlohmann::json::array();
  bool truncated = false;
  // Serves as queue and as record of visited folders: it grows while the loop runs, which is why
  // the loop uses an index and not iterators.
  std::vector<fs::path> pending{resolver.root()};
  // Breadth first, so a cut keeps the shallow entries the user sees first.
  for (std::size_t next = 0; next < pending.size() && !truncated; ++next) {
    // The error stays local to one folder: an unreadable one adds no children and the walk goes
    // on.
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(pending[next], ec), end; !ec && it != end; it.increment(ec)) {
      children.push_back(it->path());
    }
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
      if (is_hidden_name(child.filename().string())) continue;
      struct stat st{};
      if (::lstat(child.c_str(), &st) != 0) continue;
      // Symlinks are not followed: the tree shows only what lies inside the project.
      if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
      // Tested only once another entry qualifies, so `truncated` means something was really left
      // out: with a limit of 2, two entries give false and a third gives true.
      if (entries.size() >= limit) {
        truncated = true;
        break;
      }
      const bool folder = S_ISDIR(st.st_mode);
      entries.push_back({{"path", resolver.relative_text(child)},
                         {"kind", folder ? std::string("folder") : file_kind(child)},
                         {"modified", iso_mtime(child)}});
      if (folder) pending.push_back(child);
    }
  }
  return nlohmann::json{{"entries", std::move(entries)}, {"truncated", truncated}};
}

}  // namespace quillory::backend

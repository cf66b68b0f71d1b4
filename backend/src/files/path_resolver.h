#pragma once
// The one gate between a client's path text and the file system: every route that names
// a project file or folder resolves it here. Names are validated segment by segment, and
// containment is checked on canonical paths so that no symlink leads out of the project
// or into the service's own hidden folder.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillory::backend {

inline constexpr std::array<std::string_view, 4> kProjectFolders = {"contexto", "documentos", "plantillas", "imagenes"};
// The service's own data inside a project (the trash); never reachable through the API.
inline constexpr std::string_view kHiddenFolder = ".quillory";
inline constexpr std::size_t kMaxPathBytes = 4096;

bool is_project_folder(std::string_view name);

class PathResolver {
 public:
  // `root` must exist; it is canonicalised here. Throws ApiError 404 when it is gone.
  explicit PathResolver(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path hidden_folder() const { return root_ / kHiddenFolder; }

  // "a/b/c.md" -> absolute path inside the project. The final component is not followed
  // when it is a symlink (so it can be moved or trashed), but it must still point inside.
  std::filesystem::path resolve(std::string_view relative) const;
  // {dir} must be one of the four project folders; {name} one plain segment.
  std::filesystem::path resolve_folder(std::string_view dir) const;
  std::filesystem::path resolve_file(std::string_view dir, std::string_view name) const;

  // Project-relative text with "/" separators of a path known to be inside.
  std::string relative_text(const std::filesystem::path& inside) const;
  bool contains(const std::filesystem::path& canonical) const;

 private:
  void check_inside(const std::filesystem::path& canonical) const;
  std::filesystem::path root_;
};

// Throws ApiError 400 unless `segment` is a single usable file or folder name.
void validate_segment(std::string_view segment);

}  // namespace quillory::backend

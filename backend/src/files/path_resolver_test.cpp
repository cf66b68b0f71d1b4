/*
 * Checks the resolver against a real project tree with links that lead outside, into the hidden
 * folder and to places within the project. Refused paths are compared by status: 400 when the text
 * itself is malformed, 403 when a well-formed path leads somewhere forbidden. Accepted paths are
 * compared with the exact absolute path expected.
 */
#include "files/path_resolver.h"

#include <gtest/gtest.h>

#include "core/api_error.h"
#include "test_support/temp_dir.h"

namespace quillory::backend {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

// Builds a fresh tree for each test. "proyecto" and "fuera" are siblings, so "../fuera" would
// really reach the outside file if it were let through.
class PathResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() / "proyecto";
    outside_ = dir_.path() / "fuera";
    write_text(root_ / "documentos" / "a.md", "a");
    write_text(root_ / ".quillory" / "papelera" / "b.md", "b");
    write_text(outside_ / "secreto.txt", "s");
    fs::create_directory_symlink(outside_, root_ / "enlace-fuera");
    fs::create_symlink(outside_ / "secreto.txt", root_ / "documentos" / "secreto.md");
    fs::create_directory_symlink(root_ / ".quillory", root_ / "oculto");
    fs::create_directory_symlink(root_ / "documentos", root_ / "atajo");
    fs::create_symlink(root_ / "documentos" / "a.md", root_ / "a-enlace.md");
    fs::create_symlink(outside_ / "nuevo.txt", root_ / "colgante.md");  // dangling, points outside
  }
  TempDir dir_;
  fs::path root_;
  fs::path outside_;
};

TEST_F(PathResolverTest, RefusesEveryWayOut) {
  const PathResolver resolver(root_);
  struct Case {
    std::string path;
    int status;
  };
  // The path with a NUL needs its explicit length of 16, 12 bytes before the NUL and 3 after it,
  // or the string would end at the NUL. "enlace-fuera/nuevo.txt" names a file that does not exist,
  // which shows that the folder link alone is enough for a refusal.
  const std::vector<Case> attacks = {
      {"", 400},
      {"/etc/passwd", 400},
      {"..", 400},
      {"../fuera/secreto.txt", 400},
      {"documentos/../../fuera/secreto.txt", 400},
      {"documentos/./a.md", 400},
      {"documentos//a.md", 400},
      {"documentos/", 400},
      {"documentos\\..\\..\\fuera", 400},
      {std::string("documentos/a\0.md", 16), 400},
      {"documentos/\xff.md", 400},
      {std::string(300, 'x'), 400},
      {"enlace-fuera/secreto.txt", 403},
      {"enlace-fuera/nuevo.txt", 403},
      {"documentos/secreto.md", 403},
      {"colgante.md", 403},
      {".quillory", 403},
      {".quillory/papelera/b.md", 403},
      {".Quillory/papelera/b.md", 403},
      {"oculto/papelera/b.md", 403},
      {"oculto", 403},
  };
  for (const Case& c : attacks) {
    try {
      resolver.resolve(c.path);
      // Reached only when resolve() returned without throwing.
      ADD_FAILURE() << "accepted " << c.path;
    } catch (const ApiError& error) {
      EXPECT_EQ(error.status(), c.status) << c.path;
    }
  }
}

TEST_F(PathResolverTest, ResolvesPathsInsideIncludingNewOnesAndInnerSymlinks) {
  const PathResolver resolver(root_);
  // The resolver works from the canonical root, so the expected paths must too, in case the
  // temporary directory is itself reached through a link.
  const fs::path real_root = fs::canonical(root_);
  EXPECT_EQ(resolver.resolve("documentos/a.md"), real_root / "documentos" / "a.md");
  EXPECT_EQ(resolver.resolve("nueva/carpeta/x.md"), real_root / "nueva" / "carpeta" / "x.md");
  EXPECT_EQ(resolver.resolve("atajo/a.md"), real_root / "documentos" / "a.md");
  EXPECT_EQ(resolver.resolve("a-enlace.md"), real_root / "a-enlace.md");  // the link itself, not followed
  // A leading dot is allowed in user files; only the service's own folder is refused.
  EXPECT_EQ(resolver.resolve("documentos/.oculto-del-usuario.md"), real_root / "documentos" / ".oculto-del-usuario.md");
  EXPECT_EQ(resolver.relative_text(real_root / "documentos" / "a.md"), "documentos/a.md");
}

TEST_F(PathResolverTest, FoldersAndNamesOfTheFourProjectFolders) {
  const PathResolver resolver(root_);
  EXPECT_EQ(resolver.resolve_file("documentos", "a.md"), fs::canonical(root_) / "documentos" / "a.md");
  // Folder names must match exactly, so "Documentos" is refused. "x/y.md" fails because a name
  // must be a single segment.
  for (const auto& [dir, name] : std::vector<std::pair<std::string, std::string>>{
           {"otra", "a.md"}, {"..", "a.md"}, {"documentos", "x/y.md"}, {"documentos", ".."}, {"documentos", ""},
           {".quillory", "b.md"}, {"Documentos", "a.md"}}) {
    EXPECT_THROW(resolver.resolve_file(dir, name), ApiError) << dir << "/" << name;
  }
  EXPECT_THROW(PathResolver(dir_.path() / "no-existe"), ApiError);
}

}  // namespace
}  // namespace quillory::backend

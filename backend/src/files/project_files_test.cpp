/*
 * Runs the project file operations on real files in a temporary folder, checking both what ends up
 * on disk and which status a refusal carries. Each test makes its own TempDir and PathResolver, so
 * no state passes between tests. Paths to be written, trashed or moved go through the resolver
 * first. Within a test the steps build on each other, so their order matters.
 */
#include "files/project_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/api_error.h"
#include "test_support/temp_dir.h"

namespace quillory::backend {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Gives 0 when the action finishes without throwing, so successes and refusals can share one
// table; an exception other than ApiError escapes and fails the test.
int status_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const ApiError& error) {
    return error.status();
  }
  return 0;
}

TEST(ProjectFiles, WritesAtomicallyKeepingModeAndLeavingNoTemporaryFiles) {
  TempDir dir;
  const PathResolver resolver(dir.path());
  const fs::path file = resolver.resolve("documentos/sub/a.md");
  // Nothing here creates documentos/sub, so the write itself has to make the missing parent
  // folders.
  write_project_file(resolver, file, "uno");
  ::chmod(file.c_str(), 0640);
  write_project_file(resolver, file, "dos");
  EXPECT_EQ(read_text(file), "dos");
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions set by chmod, which
  // the second write had to carry over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // One entry means a.md alone; a leftover temporary file would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(status_of([&] { write_project_file(resolver, resolver.resolve("documentos"), "x"); }), 409);

  // Through a link inside the project: the linked file changes, the link stays.
  fs::create_symlink(file, dir.path() / "atajo.md");
  write_project_file(resolver, resolver.resolve("atajo.md"), "tres");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "atajo.md"));
  EXPECT_EQ(read_text(file), "tres");
}

TEST(ProjectFiles, TrashNeverOverwritesAnEarlierCopy) {
  TempDir dir;
  const PathResolver resolver(dir.path());
  std::vector<fs::path> places;
  for (const char* text : {"1", "2", "3"}) {
    write_text(dir.path() / "contexto" / "nota.md", text);
    places.push_back(move_to_trash(resolver, resolver.resolve("contexto/nota.md"), false));
  }
  const fs::path trash = resolver.hidden_folder() / "papelera" / "contexto";
  // The first copy keeps its name and later ones count from 2, under the subfolder the file had in
  // the project.
  EXPECT_EQ(places, (std::vector<fs::path>{trash / "nota.md", trash / "nota (2).md", trash / "nota (3).md"}));
  EXPECT_EQ(read_text(trash / "nota.md"), "1");
  EXPECT_EQ(read_text(trash / "nota (3).md"), "3");
  EXPECT_EQ(status_of([&] { move_to_trash(resolver, resolver.resolve("contexto/nota.md"), false); }), 404);
  // The last argument must match what the path is: a folder passed as a file gives 400, and so
  // does the reverse below.
  EXPECT_EQ(status_of([&] { move_to_trash(resolver, resolver.resolve("contexto"), false); }), 400);
  write_text(dir.path() / "x.md", "x");
  EXPECT_EQ(status_of([&] { move_to_trash(resolver, resolver.resolve("x.md"), true); }), 400);
}

TEST(ProjectFiles, MoveRules) {
  TempDir dir;
  const PathResolver resolver(dir.path());
  write_text(dir.path() / "a" / "b" / "c.md", "c");
  write_text(dir.path() / "d.md", "d");
  struct Case {
    const char* from;
    const char* to;
    int status;
  };
  const std::vector<Case> cases = {
      {"a", "a/b/a", 400}, {"a", "a", 400},       {"a/b/c.md", "d.md", 409}, {"a", "d.md", 409},
      {"zz", "y", 404},    {"d.md", "q/d.md", 404}, {"d.md", "a/d.md", 0},  {"a/b", "b", 0},
  };
  // The cases share one tree and run in order: the six refusals must leave it untouched, then d.md
  // moves into a, and a/b moves out to b.
  for (const Case& c : cases) {
    EXPECT_EQ(status_of([&] { move_project_entry(resolver, resolver.resolve(c.from), resolver.resolve(c.to)); }), c.status)
        << c.from << " -> " << c.to;
  }
  EXPECT_EQ(read_text(dir.path() / "a" / "d.md"), "d");
  EXPECT_EQ(read_text(dir.path() / "b" / "c.md"), "c");
}

TEST(ProjectFiles, TreeHidesPrivateEntriesDoesNotFollowSymlinksAndIsCapped) {
  TempDir dir;
  const PathResolver resolver(dir.path());
  write_text(dir.path() / "documentos" / "a.docx", "x");
  write_text(dir.path() / "imagenes" / "foto.PNG", "x");
  write_text(dir.path() / ".quillory" / "papelera" / "b.md", "x");
  write_text(dir.path() / "documentos" / ".a.docx.tmp-123", "x");
  // Following this link would walk the whole file system; the expected list leaves out even the
  // link itself.
  fs::create_directory_symlink("/", dir.path() / "raiz");
  const auto tree = project_tree(resolver);
  std::vector<std::string> paths;
  for (const auto& entry : tree["entries"]) paths.push_back(entry["path"].get<std::string>() + ":" + entry["kind"].get<std::string>());
  EXPECT_EQ(paths, (std::vector<std::string>{"documentos:folder", "imagenes:folder", "documentos/a.docx:docx",
                                             "imagenes/foto.PNG:image"}));
  EXPECT_FALSE(tree["truncated"].get<bool>());
  // The full tree has four entries, so a limit of 3 must drop one and set the flag.
  const auto cut = project_tree(resolver, 3);
  EXPECT_EQ(cut["entries"].size(), 3u);
  EXPECT_TRUE(cut["truncated"].get<bool>());

  const auto listing = list_project_folder(dir.path() / "documentos");
  ASSERT_EQ(listing["files"].size(), 1u);
  EXPECT_EQ(listing["files"][0]["name"], "a.docx");
  EXPECT_TRUE(list_project_folder(dir.path() / "no-existe")["files"].empty());
}

}  // namespace
}  // namespace quillory::backend

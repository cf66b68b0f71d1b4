/*
 * Runs the watcher against real folders in a temporary directory, with a 30 ms debounce. The
 * callbacks store what they receive under a mutex, and the tests wait for an expected
 * "project:path" entry up to a time limit. Absence is checked by letting time pass and then
 * looking at what has arrived.
 */
#include "events/file_watcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <set>

#include "test_support/temp_dir.h"

namespace quillory::backend {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_text;

// Entries stay in the set once added, so wait_for also succeeds for a report that arrived before
// it was called; it returns false only when the limit passes without the entry.
class Collector {
 public:
  void add(const std::string& project, const std::string& path) {
    std::lock_guard lock(mutex_);
    seen_.insert(project + ":" + path);
    changed_.notify_all();
  }
  bool wait_for(const std::string& entry, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return seen_.contains(entry); });
  }
  std::set<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> seen_;
};

TEST(FileWatcher, ReportsChangesInNewSubfoldersAndSkipsHiddenNames) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "p" / "documentos");
  // Declared before the watcher so that it is destroyed after it: the callback holds a reference
  // to it.
  Collector collector;
  FileWatcher watcher([&](const std::string& p, const std::string& path) { collector.add(p, path); }, 30ms);
  watcher.watch({{"P", dir.path() / "p"}});

  write_text(dir.path() / "p" / "documentos" / "a.md", "a");
  EXPECT_TRUE(collector.wait_for("P:documentos/a.md", 1s));

  std::filesystem::create_directories(dir.path() / "p" / "nueva");
  EXPECT_TRUE(collector.wait_for("P:nueva", 1s));
  write_text(dir.path() / "p" / "nueva" / "b.md", "b");
  EXPECT_TRUE(collector.wait_for("P:nueva/b.md", 1s));

  write_text(dir.path() / "p" / ".quillory" / "papelera" / "c.md", "c");
  write_text(dir.path() / "p" / "documentos" / ".tmp-x", "x");
  // Five debounce periods, enough for a hidden name to show up if it were going to be reported.
  std::this_thread::sleep_for(150ms);
  for (const auto& entry : collector.seen()) EXPECT_EQ(entry.find("/."), std::string::npos) << entry;
  // At the project root the entry would read "P:.quillory", with no slash before the dot, so the
  // search for "/." above cannot find it.
  EXPECT_FALSE(collector.seen().contains("P:.quillory"));

  // A folder moved in (or made and filled before its watch was added) reports what it
  // already holds, down to its subfolders.
  write_text(dir.path() / "fuera" / "pedido.docx", "x");
  write_text(dir.path() / "fuera" / "sub" / "nota.md", "y");
  // The files were written while the folder lay outside the watched root, so only the arrival of
  // the folder can lead to them.
  std::filesystem::rename(dir.path() / "fuera", dir.path() / "p" / "entrada");
  EXPECT_TRUE(collector.wait_for("P:entrada/pedido.docx", 1s));
  EXPECT_TRUE(collector.wait_for("P:entrada/sub/nota.md", 1s));

  // A project taken out of the set is no longer reported.
  watcher.watch({});
  write_text(dir.path() / "p" / "documentos" / "d.md", "d");
  EXPECT_FALSE(collector.wait_for("P:documentos/d.md", 200ms));
}

TEST(FileWatcher, StopsAtTheFolderCapAndSaysSoOncePerProject) {
  TempDir dir;
  // With the root this makes six folders, twice the cap of 3 given below; Q has a single folder
  // and stays under it.
  for (const char* folder : {"a", "b", "c", "d", "e"}) std::filesystem::create_directories(dir.path() / "p" / folder);
  std::filesystem::create_directories(dir.path() / "q");
  std::mutex mutex;
  std::vector<std::pair<std::string, std::size_t>> limits;
  Collector collector;
  FileWatcher watcher([&](const std::string& p, const std::string& path) { collector.add(p, path); }, 30ms,
                      [&](const std::string& project, std::size_t limit) {
                        std::lock_guard lock(mutex);
                        limits.emplace_back(project, limit);
                      },
                      3);
  watcher.watch({{"P", dir.path() / "p"}, {"Q", dir.path() / "q"}});
  // More folders appearing past the cap neither add watches nor repeat the notice.
  std::filesystem::create_directories(dir.path() / "p" / "f");
  write_text(dir.path() / "q" / "nota.md", "q");
  ASSERT_TRUE(collector.wait_for("Q:nota.md", 2s));
  std::this_thread::sleep_for(1100ms);
  // Declared after the watcher, so the lock is released before the watcher is destroyed. Comparing
  // the whole vector makes a second notice for P, or one for Q, fail the test.
  std::lock_guard lock(mutex);
  EXPECT_EQ(limits, (std::vector<std::pair<std::string, std::size_t>>{{"P", 3}}));
}

}  // namespace
}  // namespace quillory::backend

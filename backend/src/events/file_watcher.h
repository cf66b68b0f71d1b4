#pragma once
// Recursive inotify watch over the registered projects. Changes are debounced per path
// and reported as (project id, project-relative path). Hidden names (the service's own
// folder, temporary files of atomic writes) are not reported. Each project gets at most
// a fixed number of watched folders; the folders past it are not watched at all (nor
// polled), and the cap being hit is reported once.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillory::backend {

struct WatchedProject {
  std::string id;
  std::filesystem::path root;
};

class FileWatcher {
 public:
  using Callback = std::function<void(const std::string& project_id, const std::string& relative_path)>;
  using LimitCallback = std::function<void(const std::string& project_id, std::size_t limit)>;
  static constexpr std::size_t kMaxFoldersPerProject = 10000;

  FileWatcher(Callback callback, std::chrono::milliseconds debounce, LimitCallback on_limit = {},
              std::size_t max_folders_per_project = kMaxFoldersPerProject);
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Replaces the watched set.
  void watch(const std::vector<WatchedProject>& projects);

 private:
  struct Watch {
    std::string project_id;
    std::filesystem::path folder;
  };
  struct Pending {
    std::chrono::steady_clock::time_point first;
    std::chrono::steady_clock::time_point last;
  };

  // Watches the folder and those below it. A folder that has just appeared may already
  // hold entries made before its watch existed: with `report_contents` they are reported.
  void add_tree(const std::string& project_id, const std::filesystem::path& folder, bool report_contents = false);
  void remove_project(const std::string& project_id);
  void reached_limit(const std::string& project_id);
  void run();
  void handle_events(const char* buffer, std::size_t length);
  void note(const std::string& project_id, const std::filesystem::path& changed);
  std::chrono::milliseconds flush();

  Callback callback_;
  std::chrono::milliseconds debounce_;
  LimitCallback on_limit_;
  std::size_t max_folders_;
  int inotify_fd_ = -1;
  int wake_fd_ = -1;
  std::mutex mutex_;
  std::map<int, Watch> watches_;
  std::map<std::string, std::filesystem::path> roots_;
  std::map<std::pair<std::string, std::string>, Pending> pending_;
  std::set<std::string> at_limit_;          // projects whose cap was hit (reported once)
  std::vector<std::string> limit_reports_;  // waiting to be reported outside the lock
  std::thread thread_;
};

}  // namespace quillory::backend

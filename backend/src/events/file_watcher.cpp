#include "events/file_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace quillory::backend {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_ATTRIB | IN_DONT_FOLLOW | IN_ONLYDIR;

bool hidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

}  // namespace

FileWatcher::FileWatcher(Callback callback, std::chrono::milliseconds debounce, LimitCallback on_limit,
                         std::size_t max_folders_per_project)
    : callback_(std::move(callback)),
      debounce_(debounce),
      on_limit_(std::move(on_limit)),
      max_folders_(max_folders_per_project) {
  inotify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotify_fd_ < 0 || wake_fd_ < 0) throw std::runtime_error("cannot start the file watcher");
  thread_ = std::thread([this] { run(); });
}

FileWatcher::~FileWatcher() {
  const std::uint64_t stop = 1;
  if (::write(wake_fd_, &stop, sizeof stop) < 0) std::perror("core-engine: file watcher wake");
  if (thread_.joinable()) thread_.join();
  ::close(inotify_fd_);
  ::close(wake_fd_);
}

void FileWatcher::watch(const std::vector<WatchedProject>& projects) {
  std::lock_guard lock(mutex_);
  std::set<std::string> wanted;
  for (const auto& project : projects) wanted.insert(project.id);
  std::vector<std::string> gone;
  for (const auto& [id, root] : roots_) {
    if (!wanted.contains(id)) gone.push_back(id);
  }
  for (const auto& id : gone) remove_project(id);
  for (const auto& project : projects) {
    if (roots_.contains(project.id)) continue;
    roots_[project.id] = project.root;
    add_tree(project.id, project.root);
  }
}

void FileWatcher::remove_project(const std::string& project_id) {
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (it->second.project_id == project_id) {
      inotify_rm_watch(inotify_fd_, it->first);
      it = watches_.erase(it);
    } else {
      ++it;
    }
  }
  roots_.erase(project_id);
  at_limit_.erase(project_id);
}

void FileWatcher::reached_limit(const std::string& project_id) {
  if (at_limit_.insert(project_id).second) limit_reports_.push_back(project_id);
}

void FileWatcher::add_tree(const std::string& project_id, const fs::path& folder, bool report_contents) {
  std::size_t count = 0;
  for (const auto& [wd, watch] : watches_) count += watch.project_id == project_id ? 1 : 0;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    if (count >= max_folders_) return reached_limit(project_id);
    const fs::path current = pending.back();
    pending.pop_back();
    const int wd = inotify_add_watch(inotify_fd_, current.c_str(), kMask);
    if (wd < 0 && errno == ENOSPC) return reached_limit(project_id);  // the system's own limit on watches
    if (wd < 0) continue;
    watches_[wd] = Watch{project_id, current};
    ++count;
    std::error_code ec;
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
      if (hidden(it->path().filename().string())) continue;
      if (report_contents) note(project_id, it->path());
      if (it->is_directory(ec) && !it->is_symlink(ec)) pending.push_back(it->path());
    }
  }
}

void FileWatcher::note(const std::string& project_id, const fs::path& changed) {
  const auto root = roots_.find(project_id);
  if (root == roots_.end()) return;
  const std::string& r = root->second.native();
  const std::string& c = changed.native();
  if (c.size() <= r.size() + 1 || c.compare(0, r.size(), r) != 0) return;
  const auto now = std::chrono::steady_clock::now();
  auto [it, inserted] = pending_.try_emplace({project_id, c.substr(r.size() + 1)}, Pending{now, now});
  if (!inserted) it->second.last = now;
}

void FileWatcher::handle_events(const char* buffer, std::size_t length) {
  std::lock_guard lock(mutex_);
  for (std::size_t offset = 0; offset < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
    offset += sizeof(inotify_event) + event->len;
    if (event->mask & IN_Q_OVERFLOW) {
      for (const auto& [id, root] : roots_) pending_.try_emplace({id, ""}, Pending{});
      continue;
    }
    const auto watch = watches_.find(event->wd);
    if (watch == watches_.end()) continue;
    if (event->mask & IN_IGNORED) {
      watches_.erase(watch);
      continue;
    }
    if (event->len == 0) continue;
    const std::string name(event->name);
    if (hidden(name)) continue;
    const Watch info = watch->second;
    const fs::path changed = info.folder / name;
    if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) add_tree(info.project_id, changed, true);
    note(info.project_id, changed);
  }
}

std::chrono::milliseconds FileWatcher::flush() {
  std::vector<std::pair<std::string, std::string>> ready;
  std::vector<std::string> limits;
  auto wait = std::chrono::milliseconds(1000);
  {
    std::lock_guard lock(mutex_);
    limits.swap(limit_reports_);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      // Quiet for the debounce time, or changing for too long: report it now.
      const auto due = std::min(it->second.last + debounce_, it->second.first + debounce_ * 4);
      if (due <= now) {
        ready.push_back(it->first);
        it = pending_.erase(it);
      } else {
        wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
                                  std::chrono::milliseconds(1));
        ++it;
      }
    }
  }
  for (const auto& project : limits) {
    if (on_limit_) on_limit_(project, max_folders_);
  }
  for (const auto& [project, path] : ready) callback_(project, path);
  return wait;
}

void FileWatcher::run() {
  alignas(inotify_event) char buffer[16384];
  auto wait = std::chrono::milliseconds(1000);
  while (true) {
    pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(wait.count()));
    if (ready > 0 && (fds[1].revents & POLLIN)) return;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      while (true) {
        const ssize_t n = ::read(inotify_fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        handle_events(buffer, static_cast<std::size_t>(n));
      }
    }
    wait = flush();
  }
}

}  // namespace quillory::backend

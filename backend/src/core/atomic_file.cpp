#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace quillory::backend {
namespace {

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

void write_file_atomic(const std::filesystem::path& target, std::string_view data, mode_t new_file_mode) {
  const auto folder = target.parent_path();
  std::string temp_name = ".";
  temp_name.append(target.filename().string()).append(".tmp-XXXXXX");
  std::string temp = (folder / temp_name).string();
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) throw_errno("create temporary file");
  bool renamed = false;
  try {
    struct stat existing{};
    mode_t mode = new_file_mode;
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
    if (::fchmod(fd.get(), mode) != 0) throw_errno("set file mode");
    std::size_t written = 0;
    while (written < data.size()) {
      const ssize_t n = ::write(fd.get(), data.data() + written, data.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw_errno("write");
      }
      written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) throw_errno("fsync");
    if (::close(fd.release()) != 0) throw_errno("close");
    if (::rename(temp.c_str(), target.c_str()) != 0) throw_errno("rename");
    renamed = true;
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
  } catch (...) {
    if (!renamed) ::unlink(temp.c_str());
    throw;
  }
}

bool is_atomic_write_leftover(std::string_view name) {
  constexpr std::string_view kMarker = ".tmp-";
  constexpr std::size_t kRandom = 6;  // mkstemp's XXXXXX
  if (name.size() < 1 + 1 + kMarker.size() + kRandom || name.front() != '.') return false;
  const std::string_view random = name.substr(name.size() - kRandom);
  const bool alphanumeric = std::all_of(random.begin(), random.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  return alphanumeric && name.substr(name.size() - kRandom - kMarker.size(), kMarker.size()) == kMarker;
}

std::size_t remove_atomic_write_leftovers(const std::filesystem::path& folder,
                                          std::chrono::system_clock::time_point before, bool recursive,
                                          std::size_t max_folders) {
  const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch()).count();
  std::size_t removed = 0;
  std::size_t visited = 0;
  std::vector<std::filesystem::path> pending{folder};
  while (!pending.empty() && visited < max_folders) {
    const std::filesystem::path current = std::move(pending.back());
    pending.pop_back();
    ++visited;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      struct stat st{};
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (recursive && name.front() != '.') pending.push_back(it->path());
        continue;
      }
      const auto changed = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
      if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && changed < limit && is_atomic_write_leftover(name) &&
          ::unlink(it->path().c_str()) == 0) {
        ++removed;
      }
    }
  }
  return removed;
}

}  // namespace quillory::backend

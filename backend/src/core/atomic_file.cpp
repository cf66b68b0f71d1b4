#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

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

}  // namespace quillory::backend

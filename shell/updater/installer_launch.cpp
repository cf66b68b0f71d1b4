/*
 * Writes installer bytes to an executable file in a newly made directory, and spawns a program as
 * a detached process. The two steps share no state: the path returned by the first is what a
 * caller can hand to the second. The file must be closed before it is started, because Linux
 * refuses to execute a file that is still open for writing. Both functions report a failure
 * through `error` and leave it untouched on success.
 */
#include "installer_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace shell::updater {
namespace {

std::filesystem::path default_base() {
  // A relative XDG_RUNTIME_DIR is ignored, since it would resolve against the current directory.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') return runtime;
  std::error_code ignored;
  auto temp = std::filesystem::temp_directory_path(ignored);
  return ignored ? std::filesystem::path("/tmp") : temp;
}

std::string errno_text(const char* what, int code) { return std::string(what) + ": " + std::strerror(code); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes early so the caller sees the result of close(); fd_ becomes -1 so the destructor does
  // not close the same number again.
  int release_and_close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

}  // namespace

std::optional<std::filesystem::path> write_private_installer(const std::filesystem::path& base,
                                                             std::span<const std::uint8_t> bytes, std::string* error) {
  // mkdtemp replaces the six X in place, so after the call dir_template holds the real directory
  // name.
  std::string dir_template = ((base.empty() ? default_base() : base) / "quillory-update-XXXXXX").string();
  if (::mkdtemp(dir_template.data()) == nullptr) {
    *error = errno_text("no se pudo crear la carpeta del instalador", errno);
    return std::nullopt;
  }
  const std::filesystem::path path = std::filesystem::path(dir_template) / "quillory-installer";
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (file.get() < 0) {
    *error = errno_text("no se pudo crear el instalador", errno);
    return std::nullopt;
  }
  std::size_t written = 0;
  // write() may take only part of the buffer, so each round resumes at `written`. EINTR is
  // retried, and a return of 0 is reported as EIO.
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = errno_text("no se pudo escribir el instalador", n < 0 ? errno : EIO);
      return std::nullopt;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(file.get()) != 0 || file.release_and_close() != 0) {
    *error = errno_text("no se pudo guardar el instalador", errno);
    return std::nullopt;
  }
  return path;
}

bool start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    std::string* error) {
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers aim into argv_text, which must be complete by now: growing it later could move
  // the strings.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_init(&actions);
  // Its own session, so it outlives us; only stdio, so it holds none of our pipes.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so errno is not consulted here.
  if (rc != 0) {
    *error = errno_text("no se pudo iniciar el instalador", rc);
    return false;
  }
  return true;
}

}  // namespace shell::updater

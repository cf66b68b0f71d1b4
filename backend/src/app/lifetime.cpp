#include "app/lifetime.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace quillory::backend {
namespace {

void wait_for_stdin_end() {
  char buffer[256];
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) return;
    if (n < 0 && errno != EINTR) return;
  }
}

bool process_alive(int pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

void wait_for_process_end(int pid) {
#ifdef SYS_pidfd_open
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd entry{fd, POLLIN, 0};
    while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(fd);
    return;
  }
  if (errno == ESRCH) return;
#endif
  while (process_alive(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace

void watch_lifetime(bool watch_stdin, std::optional<int> parent_pid, std::function<void()> on_end) {
  auto once = std::make_shared<std::once_flag>();
  auto finish = [once, on_end = std::move(on_end)] { std::call_once(*once, on_end); };
  if (watch_stdin) {
    std::thread([finish] {
      wait_for_stdin_end();
      finish();
    }).detach();
  }
  if (parent_pid) {
    std::thread([finish, pid = *parent_pid] {
      wait_for_process_end(pid);
      finish();
    }).detach();
  }
}

}  // namespace quillory::backend

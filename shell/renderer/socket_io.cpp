/*
 * Opens a loopback listener, runs the accept loop that hands each connection to its own detached
 * thread, and sends whole buffers. A caller listens first, then passes the descriptor to
 * accept_connections, which blocks its thread; shutting the listener down from another thread
 * makes it return.
 */
#include "renderer/socket_io.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace shell::renderer {

Outcome<LoopbackListener> listen_on_loopback(int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failure{std::strerror(errno)};
  // sin_port stays 0, which asks the system for a free port; getsockname then overwrites address
  // with the one it chose.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    return Failure{why};
  }
  return LoopbackListener{fd, ntohs(address.sin_port)};
}

void accept_connections(int listener, int max_open, std::function<void(int fd)> serve) {
  // Shared with the detached threads, which can outlive this call.
  auto open = std::make_shared<std::atomic<int>>(0);
  auto shared_serve = std::make_shared<std::function<void(int)>>(std::move(serve));
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors: the pending connection stays queued, so retrying at once would spin
      // until one is freed.
      if (errno == EMFILE || errno == ENFILE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      return;  // the listener was shut down: no more connections
    }
    // Counts itself first: with max_open 32 and 32 open, fetch_add returns 32, so this one is
    // undone and closed.
    if (open->fetch_add(1) >= max_open) {
      open->fetch_sub(1);
      ::close(fd);
      continue;
    }
    try {
      std::thread([fd, open, shared_serve] {
        (*shared_serve)(fd);
        open->fetch_sub(1);
      }).detach();
    } catch (const std::system_error&) {
      ::close(fd);
      return;
    }
  }
}

void set_timeouts(int fd, int seconds) {
  timeval limit{};
  limit.tv_sec = seconds;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace shell::renderer

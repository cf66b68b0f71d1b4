/*
 * Gives tests both ends of a loopback exchange. http_exchange connects, sends the bytes and reads
 * until the peer closes, so it relies on a server that ends the connection after its answer.
 * FixedPageServer serves one connection at a time on its own thread, and tests watch it through an
 * atomic counter and a log behind a mutex.
 */
#pragma once
// Loopback HTTP for tests: a raw client that sends bytes as given and reads the whole
// answer, and a server that gives every connection the same page and records the heads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "renderer/socket_io.h"

namespace shell::renderer::testing {

inline int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline std::string read_all(int fd) {
  std::string answer;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    // 0 is the peer's orderly close and a negative value an error; either way, what has arrived so
    // far is returned.
    if (got <= 0) break;
    answer.append(chunk, static_cast<size_t>(got));
  }
  return answer;
}

inline std::string http_exchange(int port, std::string_view request) {
  const int fd = connect_loopback(port);
  if (fd < 0) return {};
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = read_all(fd);
  ::close(fd);
  return answer;
}

inline int port_of(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

class FixedPageServer {
 public:
  FixedPageServer(std::string content_type, std::string body) {
    auto listening = listen_on_loopback(16);
    // Without a listener the descriptor is -1, so accept fails at once and the thread ends,
    // leaving port at 0.
    listener_ = listening.ok() ? listening.value().fd : -1;
    port = listening.ok() ? listening.value().port : 0;
    answer_ = "HTTP/1.1 200 OK\r\nContent-Type: " + content_type + "\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    thread_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        ++connections;
        std::string head;
        char chunk[2048];
        // Reads up to the blank line that ends the head before answering; body bytes that arrive
        // with it are recorded as well.
        while (head.find("\r\n\r\n") == std::string::npos) {
          const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
          if (got <= 0) break;
          head.append(chunk, static_cast<size_t>(got));
        }
        {
          std::lock_guard lock(mutex_);
          received_ += head;
        }
        send_all(fd, answer_);
        ::close(fd);
      }
    });
  }
  FixedPageServer(const FixedPageServer&) = delete;
  FixedPageServer& operator=(const FixedPageServer&) = delete;
  // The shutdown makes a blocked accept return so that the join can finish. Closing comes last, so
  // the descriptor's number cannot be reused while the thread still holds it.
  ~FixedPageServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port) + std::string(path); }

  int port = 0;
  std::atomic<int> connections{0};

 private:
  int listener_ = -1;
  std::string answer_;
  std::thread thread_;
  std::mutex mutex_;
  std::string received_;
};

}  // namespace shell::renderer::testing

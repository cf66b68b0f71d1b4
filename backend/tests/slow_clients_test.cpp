// Slow clients against the real core-engine: hundreds of loopback connections that send
// their request heads a line at a time (and come back when cut off) must not keep the
// page's own requests, which bear the token, waiting.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "engine_api.h"

namespace quillory::backend::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int connect_nonblocking(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct SlowFigures {
  int opened = 0;
  int timed_out = 0;  // answered 408 by the deadline
  int cut = 0;        // closed without an answer (made way for newer ones)
};

// `count` connections that each send one more header line every `pace` and never finish
// their head; a connection the server ends is replaced at its next turn. `body` instead
// sends a complete head announcing a body and then trickles the body.
class SlowClients {
 public:
  SlowClients(int port, int count, std::chrono::milliseconds pace, bool body)
      : port_(port), count_(count), pace_(pace), body_(body), thread_([this] { run(); }) {}
  ~SlowClients() {
    stop_ = true;
    thread_.join();
  }
  SlowFigures figures() const { return {opened_.load(), timed_out_.load(), cut_.load()}; }

 private:
  struct Slow {
    int fd = -1;
    Clock::time_point next;
    int lines = 0;
  };

  void open(Slow& slow) {
    slow.fd = connect_nonblocking(port_);
    slow.lines = 0;
    ++opened_;
  }

  void feed(Slow& slow) {
    if (slow.fd < 0) return;
    std::string text;
    if (slow.lines == 0) {
      text = body_ ? "POST /api/hooks/0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                         "\r\nContent-Type: application/json\r\nContent-Length: 60000\r\n\r\n{"
                   : "GET /api/projects HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    } else {
      text = body_ ? "\"" : "X-Linea-" + std::to_string(slow.lines) + ": lenta\r\n";
    }
    ::send(slow.fd, text.data(), text.size(), MSG_NOSIGNAL);
    ++slow.lines;
  }

  void run() {
    std::vector<Slow> slows(static_cast<std::size_t>(count_));
    const auto start = Clock::now();
    for (std::size_t i = 0; i < slows.size(); ++i) {
      open(slows[i]);
      slows[i].next = start + pace_ * static_cast<int>(i) / count_;  // spread over one pace
    }
    std::vector<pollfd> entries(slows.size());
    while (!stop_) {
      for (std::size_t i = 0; i < slows.size(); ++i) entries[i] = {slows[i].fd, POLLIN, 0};
      ::poll(entries.data(), entries.size(), 20);
      const auto now = Clock::now();
      for (std::size_t i = 0; i < slows.size(); ++i) {
        Slow& slow = slows[i];
        if (entries[i].revents != 0) {
          char answer[256];
          const ssize_t got = ::recv(slow.fd, answer, sizeof answer, 0);
          if (got > 0 && std::string_view(answer, static_cast<std::size_t>(got)).starts_with("HTTP/1.1 408")) {
            ++timed_out_;
          } else {
            ++cut_;
          }
          ::close(slow.fd);
          slow.fd = -1;
        }
        if (now >= slow.next) {
          if (slow.fd < 0) open(slow);
          feed(slow);
          slow.next = now + pace_;
        }
      }
    }
    for (Slow& slow : slows) {
      if (slow.fd >= 0) ::close(slow.fd);
    }
  }

  int port_;
  int count_;
  std::chrono::milliseconds pace_;
  bool body_;
  std::atomic<bool> stop_{false};
  std::atomic<int> opened_{0};
  std::atomic<int> timed_out_{0};
  std::atomic<int> cut_{0};
  std::thread thread_;
};

struct Latencies {
  std::vector<double> ms;
  int failed = 0;
  double slowest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  double median() {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
};

TEST(SlowClients, RequestsWithTheTokenAreAnsweredWithinOneSecondThroughout) {
  TempDir home;
  EngineProcess engine(home.path());
  ASSERT_TRUE(engine.wait_healthy());
  // 300 heads that never end (one line a second, past the 10 s deadline, reconnecting when
  // cut off) and 40 notices that trickle their bodies.
  SlowClients heads(engine.port(), 300, 1000ms, false);
  SlowClients bodies(engine.port(), 40, 1000ms, true);
  std::this_thread::sleep_for(1s);

  Latencies with_token;
  Latencies health;
  httplib::Client kept("127.0.0.1", engine.port());
  kept.set_keep_alive(true);
  const auto end = Clock::now() + 12s;
  for (int i = 0; Clock::now() < end; ++i) {
    httplib::Client fresh("127.0.0.1", engine.port());
    for (httplib::Client* client : {&fresh, &kept}) {
      client->set_connection_timeout(5s);
      client->set_read_timeout(5s);
      const auto start = Clock::now();
      auto reply = client->Get("/api/projects", {{"X-Auth-Token", engine.token()}});
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (reply && reply->status == 200) {
        with_token.ms.push_back(ms);
      } else {
        ++with_token.failed;
      }
    }
    if (i % 5 == 0) {  // the start-up probe of the page, without the token
      const auto start = Clock::now();
      auto reply = fresh.Get("/api/health");
      if (reply && reply->status == 200) {
        health.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      } else {
        ++health.failed;
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  const SlowFigures slow = heads.figures();
  const SlowFigures trickle = bodies.figures();
  std::printf("[figures] with the token: %zu answered, %d failed, median %.1f ms, slowest %.1f ms\n",
              with_token.ms.size(), with_token.failed, with_token.median(), with_token.slowest());
  std::printf("[figures] health probe: %zu answered, %d failed, median %.1f ms, slowest %.1f ms\n", health.ms.size(),
              health.failed, health.median(), health.slowest());
  std::printf("[figures] slow heads: %d connections, %d ended by the 10 s deadline (408), %d cut to make way\n",
              slow.opened, slow.timed_out, slow.cut);
  std::printf("[figures] slow bodies: %d connections, %d answered 408, %d ended otherwise\n", trickle.opened,
              trickle.timed_out, trickle.cut);
  EXPECT_EQ(with_token.failed, 0);
  EXPECT_GT(with_token.ms.size(), 100u);
  EXPECT_LT(with_token.slowest(), 1000.0);
  EXPECT_EQ(health.failed, 0);
  EXPECT_LT(health.slowest(), 1000.0);
  EXPECT_GT(slow.timed_out + slow.cut, 0) << "the slow heads were never ended";
}

}  // namespace
}  // namespace quillory::backend::testing

// The connection rules through the service in process, with short limits: the deadline
// for a request head, the caps per client and in total, and what requests without the
// token are allowed.
#include "http/connection_gate.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "app/service.h"
#include "test_support/temp_dir.h"
#include "test_support/test_config.h"

namespace quillory::backend {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Socket {
 public:
  explicit Socket(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A constructor cannot use the ASSERT macros, which return from a void function, so a failed
    // connect is recorded and the test goes on.
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // MSG_NOSIGNAL matters because some tests keep writing after the server has closed: without it
  // the write would raise SIGPIPE and end the whole test run. The result is ignored, so a failed
  // send shows only in what is read later.
  void send(std::string_view text) { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
  // What arrives until the server closes the connection, or until `limit` passes
  // (then `closed` stays false).
  std::string read_until_closed(std::chrono::milliseconds limit, bool* closed = nullptr) {
    std::string out;
    const auto deadline = Clock::now() + limit;
    while (true) {
      // Recomputed on each pass, so the limit covers the whole read and is not renewed by every
      // chunk that arrives.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd entry{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[4096];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      // Zero is an orderly end and a negative result an error such as a reset; both count as
      // closed, and text received earlier is still returned.
      if (got <= 0) {
        if (closed) *closed = true;
        return out;
      }
      out.append(chunk, static_cast<std::size_t>(got));
    }
    if (closed) *closed = false;
    return out;
  }
  // One answer with a body of Content-Length bytes.
  std::string read_answer(std::chrono::milliseconds limit = 2s) {
    std::string out;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      const std::size_t end = out.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::size_t at = out.find("Content-Length: ");
        // The header name with its colon and space is 16 characters long. Without that header the
        // length is 0 and the answer ends at its blank line.
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(out.substr(at + 16));
        // With the blank line found at 100 and a length of 20, the answer is whole at 124 bytes.
        if (out.size() >= end + 4 + length) return out;
      }
      pollfd entry{fd_, POLLIN, 0};
      // Waits in slices of 50 ms so that the loop condition can check the deadline even when
      // nothing arrives.
      if (::poll(&entry, 1, 50) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      out.append(chunk, static_cast<std::size_t>(got));
    }
    return out;
  }

 private:
  int fd_;
};

class ConnectionGateTest : public ::testing::Test {
 protected:
  // Each test sets its own limits and calls this before it opens a socket. Binding comes before
  // the thread starts, so a failed bind is reported here and run() is never entered.
  void start(GateLimits limits) {
    ServiceConfig config = testing::test_service_config(dir_.path());
    config.connections = limits;
    service_ = std::make_unique<Service>(config);
    ASSERT_TRUE(service_->bind());
    thread_ = std::thread([this] { service_->run(); });
  }
  void TearDown() override {
    if (!service_) return;
    // The join waits for run() to return, so the stop has to come first. The thread must be joined
    // before its object is destroyed, or the program would terminate.
    service_->stop();
    thread_.join();
  }
  // Extra text must consist of whole header lines, each with its own line ending, because the
  // blank line that ends the head follows directly.
  std::string request(const std::string& path, bool token, const std::string& extra = {}) const {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service_->port()) + "\r\n" +
           (token ? "X-Auth-Token: tok\r\n" : "") + extra + "\r\n";
  }
  int port() const { return service_->port(); }

  testing::TempDir dir_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
};

TEST(HeadHeader, FindsTheFirstValueInAnyLetterCase) {
  // Two headers differ only in letter case and value, so the result tok shows that the first one
  // wins and that the spaces around its value are dropped.
  const std::string_view head = "GET / HTTP/1.1\r\nHost: a\r\nx-auth-token:  tok \r\nX-Auth-Token: otro\r\n\r\n";
  EXPECT_EQ(head_header(head, "X-Auth-Token"), "tok");
  EXPECT_EQ(head_header(head, "Host"), "a");
  EXPECT_EQ(head_header(head, "Content-Length"), "");
  // The name and its colon stand in the request line here, which must not be taken for a header.
  EXPECT_EQ(head_header("GET /x-auth-token: no HTTP/1.1\r\n\r\n", "x-auth-token"), "");
}

TEST_F(ConnectionGateTest, AHeadMustArriveWholeBeforeItsDeadline) {
  GateLimits limits;
  limits.head_deadline = 400ms;
  start(limits);
  Socket unfinished(port());
  Socket idle(port());
  Socket dripping(port());
  // There is no blank line at the end, so this head stays incomplete.
  unfinished.send("GET /api/projects HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  // A line at a time, each well within any read time-out, never finishing.
  std::thread drip([&] {
    for (int i = 0; i < 8; ++i) {
      dripping.send("X-Lenta: " + std::to_string(i) + "\r\n");
      std::this_thread::sleep_for(100ms);
    }
  });
  const auto start = Clock::now();
  bool closed = false;
  EXPECT_TRUE(unfinished.read_until_closed(2s, &closed).starts_with("HTTP/1.1 408 Request Timeout\r\n"));
  EXPECT_TRUE(closed);
  // One second leaves room above the 400 ms deadline, yet is well below the default of 10 seconds,
  // so it shows that the configured limit was applied.
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(idle.read_until_closed(2s, &closed), "") << "an idle connection just ends";
  EXPECT_TRUE(closed);
  EXPECT_TRUE(dripping.read_until_closed(2s, &closed).starts_with("HTTP/1.1 408"));
  EXPECT_TRUE(closed);
  // The thread uses the socket by reference, so it has to end before the socket goes out of scope.
  drip.join();

  Socket prompt(port());
  prompt.send(request("/api/projects", true));
  EXPECT_TRUE(prompt.read_answer().starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(ConnectionGateTest, OverTheCapsTheLongestWaitingMakesWayAndTokenHoldersKeepTheirConnection) {
  GateLimits limits;
  // All sockets here come from the loopback address and count as one client, so this cap of 4 is
  // reached before the total of 6.
  limits.max_waiting_per_client = 4;
  limits.max_waiting = 6;
  start(limits);
  // A kept-alive connection that has shown the token once.
  Socket member(port());
  // The answer is awaited before the others connect, so the connection has already shown the token
  // when places run short.
  member.send(request("/api/projects", true));
  ASSERT_TRUE(member.read_answer().starts_with("HTTP/1.1 200 OK\r\n"));

  std::vector<std::unique_ptr<Socket>> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(std::make_unique<Socket>(port()));
    idle.back()->send("GET / HTTP/1.1\r\n");
    std::this_thread::sleep_for(20ms);  // let the gate take them in order
  }
  // One waiting place is the member's, so the five oldest others made way.
  for (int i = 0; i < 8; ++i) {
    bool closed = false;
    idle[static_cast<std::size_t>(i)]->read_until_closed(100ms, &closed);
    // Four places less the member's leave three, so of eight connections numbers 0 to 4 are closed
    // and 5 to 7 stay open. The default head deadline of 10 seconds is too long to be what closed
    // them.
    EXPECT_EQ(closed, i < 5) << i;
  }
  // This connection is older than all the idle ones, so a second answer on it shows that age alone
  // did not cost it its place.
  member.send(request("/api/projects", true));
  EXPECT_TRUE(member.read_answer().starts_with("HTTP/1.1 200 OK\r\n"));
  // The client is at its cap again, and a newcomer must still be let in and answered.
  Socket fresh(port());
  fresh.send(request("/api/projects", true));
  EXPECT_TRUE(fresh.read_answer().starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(ConnectionGateTest, RequestsWithoutTheTokenGetOneAnswerPerConnectionWithinTheDeadline) {
  GateLimits limits;
  limits.head_deadline = 400ms;
  start(limits);
  struct Case {
    std::string name;
    std::string text;
    std::string answer;  // how the answer starts; "" when the connection just ends
  };
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port()) + "\r\n";
  const std::vector<Case> cases = {
      {"health probe", request("/api/health", false) + request("/api/health", false), "HTTP/1.1 200 OK\r\n"},
      {"refused route", request("/api/projects", false), "HTTP/1.1 401 Unauthorized\r\n"},
      {"body that never arrives",
       "POST /api/hooks/abc HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 1000\r\n\r\n{", ""},
  };
  for (const Case& c : cases) {
    Socket guest(port());
    guest.send(c.text);
    const auto start = Clock::now();
    bool closed = false;
    const std::string answer = guest.read_until_closed(2s, &closed);
    EXPECT_TRUE(closed) << c.name;
    EXPECT_LT(Clock::now() - start, 1s) << c.name;
    EXPECT_TRUE(answer.starts_with(c.answer)) << c.name << ": " << answer;
    if (!c.answer.empty()) {
      EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << c.name;
      // The search starts at position 1 to pass over the status line of the first answer.
      EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.name << ": one answer only";
    }
  }
  // With the token, the connection carries request after request.
  Socket member(port());
  for (int i = 0; i < 3; ++i) {
    member.send(request("/api/projects", true));
    const std::string answer = member.read_answer();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << i;
    EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << i;
  }
}

}  // namespace
}  // namespace quillory::backend

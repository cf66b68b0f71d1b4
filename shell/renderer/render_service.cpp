/*
 * Serves page reads over HTTP on the loopback address, one request per connection.
 * RenderService::start creates the token and the listener and hands accepted sockets to
 * serve_render_connection, which reads the head, checks token and route, reads the body and runs
 * the render hook. Connection keeps received bytes that are not yet used, so head and body must be
 * read in order through the same object. Connections share one State, whose lock lets a single
 * render run at a time.
 */
#include "renderer/render_service.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "renderer/http_head.h"
#include "renderer/page_limits.h"
#include "renderer/socket_io.h"

namespace shell::renderer {

// Held through a shared_ptr by the service, the accept thread and the connection handlers, so it
// lasts until the last of them lets go.
struct RenderService::State {
  RenderServiceHooks hooks;
  std::mutex render_lock;
};

namespace {

// Tested before each further read, so the buffer can pass this by up to one 8192-byte chunk.
constexpr size_t kMaxHeadBytes = 32 * 1024;
constexpr size_t kMaxDrainBytes = 1024 * 1024;

// One flag for the process; it starts false and nothing here sets it back once it is true.
std::atomic<bool> app_is_ready{false};

const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// Reads from the socket with the connection's time-out, keeping what came after the head.
class Connection {
 public:
  // Borrows the descriptor; serve_render_connection closes it.
  explicit Connection(int fd) : fd_(fd) {}

  // The head up to its blank line; nothing when it is too long, cut off or times out.
  std::optional<std::string> read_head() {
    for (;;) {
      // The buffer is searched before any read, so bytes that have already arrived are enough.
      // What follows the blank line stays for the body: after "...\r\n\r\nabc" the buffer holds
      // "abc".
      const size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::string head = buffer_.substr(0, end);
        buffer_.erase(0, end + 4);
        return head;
      }
      if (buffer_.size() > kMaxHeadBytes || !fill()) return std::nullopt;
    }
  }

  // Exactly `count` body bytes, or nothing when the peer stops sending first.
  std::optional<std::string> read_exact(size_t count) {
    while (buffer_.size() < count) {
      if (!fill()) return std::nullopt;
    }
    std::string taken = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return taken;
  }

  // A line without its CRLF. The 1024-byte bound applies only while no line end has been found.
  std::optional<std::string> read_line() {
    for (;;) {
      const size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      if (buffer_.size() > 1024 || !fill()) return std::nullopt;
    }
  }

  void answer(int status, const std::string& body) {
    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body;
    if (!send_all(fd_, response)) return;  // the client has gone
    // Let the answer arrive before closing: unread request bytes would reset the connection.
    ::shutdown(fd_, SHUT_WR);
    set_timeouts(fd_, 1);
    char sink[4096];
    size_t drained = 0;
    // Ends when the client closes, a receive fails or times out, or 1 MiB has been discarded, so
    // an endless sender cannot hold the connection.
    while (drained < kMaxDrainBytes) {
      const ssize_t got = ::recv(fd_, sink, sizeof sink, 0);
      if (got <= 0) break;
      drained += static_cast<size_t>(got);
    }
  }

  // Called once the body's framing is accepted and before it is read: a client that sent this
  // header may hold the body back until it sees the interim answer.
  void continue_if_expected(const RequestHead& head) {
    for (auto value : header_values(head, "Expect")) {
      if (equals_ignoring_ascii_case(value, "100-continue")) send_all(fd_, "HTTP/1.1 100 Continue\r\n\r\n");
    }
  }

 private:
  bool fill() {
    char chunk[8192];
    for (;;) {
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      // A signal only interrupts the wait, so it is retried. A closed peer (0) and other errors,
      // time-outs included, end the reading.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(got));
      return true;
    }
  }

  int fd_;
  std::string buffer_;
};

std::optional<size_t> parse_length(std::string_view text) {
  // Eighteen digits stay below 10^18, which a 64-bit size_t holds without overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  return value;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Chunked bodies: keeps at most kMaxRenderBody bytes and stops reading there.
std::optional<std::string> read_chunked(Connection& connection) {
  std::string body;
  while (body.size() < kMaxRenderBody) {
    auto line = connection.read_line();
    if (!line) return std::nullopt;
    // Drops a chunk extension: "1a;x=1" leaves "1a", which is 26 bytes. Without a semicolon the
    // whole line is kept.
    const std::string size_text = line->substr(0, line->find(';'));
    if (size_text.empty() || size_text.size() > 8) return std::nullopt;
    size_t size = 0;
    for (char c : size_text) {
      const int digit = hex_digit(c);
      if (digit < 0) return std::nullopt;
      size = size * 16 + static_cast<size_t>(digit);
    }
    // The zero chunk ends the body. Trailer lines after it are not parsed, as the connection
    // serves no second request.
    if (size == 0) return body;
    // With 16000 bytes held and a chunk of 1000, only 384 are taken; the body is then full and the
    // rest of the chunk is left unread.
    const size_t wanted = std::min(size, kMaxRenderBody - body.size());
    auto data = connection.read_exact(wanted);
    if (!data) return std::nullopt;
    body += *data;
    if (wanted < size) return body;
    if (!connection.read_line()) return std::nullopt;
  }
  return body;
}

// The body, cut at kMaxRenderBody bytes; nothing when it cannot be read.
std::optional<std::string> read_body(Connection& connection, const RequestHead& head) {
  const auto lengths = header_values(head, "Content-Length");
  const auto encodings = header_values(head, "Transfer-Encoding");
  if (!encodings.empty()) {
    // A body framed in two ways has no certain length, so chunked coding together with
    // Content-Length is refused, as is any other coding.
    if (!lengths.empty() || encodings.size() != 1 || !equals_ignoring_ascii_case(encodings[0], "chunked")) {
      return std::nullopt;
    }
    connection.continue_if_expected(head);
    return read_chunked(connection);
  }
  if (lengths.empty()) return std::string();
  std::optional<size_t> length;
  for (auto text : lengths) {
    auto parsed = parse_length(text);
    // Repeated Content-Length headers are accepted only if they all give the same number.
    if (!parsed || (length && *length != *parsed)) return std::nullopt;
    length = parsed;
  }
  connection.continue_if_expected(head);
  return connection.read_exact(std::min(*length, kMaxRenderBody));
}

}  // namespace

// Answers one request and closes `fd`. The token is checked before the route, so a caller without
// it gets 401 for any path, and before the body is read. Readiness comes after parsing: a
// malformed request gets 400 even while the app is not ready.
void serve_render_connection(int fd, const std::string& token, RenderService::State& state) {
  Connection connection(fd);
  const auto head_text = connection.read_head();
  const auto head = head_text ? parse_request_head(*head_text) : std::nullopt;
  if (!head) {
    connection.answer(400, error_json(kBadBody));
  } else if (!carries_secret(*head, "X-Renderer-Token", token)) {
    connection.answer(401, error_json(kUnauthorised));
  } else if (head->method != "POST" || head->target != "/render") {
    connection.answer(404, error_json(kNotFound));
  } else {
    const auto body = read_body(connection, *head);
    const auto request = body ? parse_render_request(*body) : std::nullopt;
    if (!request) {
      connection.answer(400, error_json(kBadBody));
    } else if (!state.hooks.is_ready()) {
      connection.answer(503, error_json(kNotReady));
    } else {
      // Declared outside the locked block so that the answer is sent after the lock is released; a
      // slow client then does not delay the next render. It is optional because Outcome has no
      // empty state.
      std::optional<Outcome<ExtractedPage>> page;
      {
        // A render that fails by throwing releases the lock for the next request and
        // answers like any other failed read.
        std::lock_guard lock(state.render_lock);
        try {
          page.emplace(state.hooks.render(*request));
        } catch (const std::exception& error) {
          page.emplace(Failure{std::string("error interno del lector: ") + error.what()});
        }
      }
      if (page->ok()) {
        connection.answer(200, page_json(page->value()));
      } else {
        connection.answer(502, error_json(page->error()));
      }
    }
  }
  ::close(fd);
}

Outcome<std::unique_ptr<RenderService>> RenderService::start(RenderServiceHooks hooks) {
  // The fallible steps, token and listener, come first, so a failure returns before any service or
  // thread exists.
  const auto fail = [](const std::string& why) { return Failure{std::string(kStartFailurePrefix) + why}; };
  const auto token = random_secret();
  if (!token) return fail("no hay fuente aleatoria segura");
  auto listening = listen_on_loopback(64);
  if (!listening.ok()) return fail(listening.error());
  const int listener = listening.value().fd;

  std::unique_ptr<RenderService> service(new RenderService());
  service->info_.url = "http://127.0.0.1:" + std::to_string(listening.value().port);
  service->info_.token = *token;
  service->listener_ = listener;
  service->state_ = std::make_shared<State>();
  service->state_->hooks = std::move(hooks);
  // The thread gets copies of the descriptor and token and a share of the state, never a pointer
  // to the service. The hooks must be in place before this line, since requests can arrive as soon
  // as it runs.
  service->accept_ = std::thread([listener, token = service->info_.token, state = service->state_] {
    accept_connections(listener, kMaxOpenConnections, [token, state](int fd) {
      set_timeouts(fd, kReadTimeoutSeconds);
      serve_render_connection(fd, token, *state);
    });
  });
  return service;
}

// Order matters: the shutdown wakes a blocked accept, the join waits for the thread, and only then
// is the descriptor closed. Closing it earlier could let its number be reused while the thread
// still accepts on it.
RenderService::~RenderService() {
  ::shutdown(listener_, SHUT_RDWR);
  if (accept_.joinable()) accept_.join();
  ::close(listener_);
}

void mark_app_ready() { app_is_ready.store(true); }
bool app_ready() { return app_is_ready.load(); }

}  // namespace shell::renderer

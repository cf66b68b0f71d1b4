#include "renderer/address_filter_proxy.h"

#include <glib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "renderer/address_rules.h"
#include "renderer/http_head.h"
#include "renderer/socket_io.h"

namespace shell::renderer {

struct AddressFilterProxy::State {
  AddressCheck check;
  std::string authorization;  // "Basic " + base64 of "lector:" + the password
};

namespace {

constexpr int kMaxProxyConnections = 128;
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr int kHeadTimeoutSeconds = 30;
constexpr int kConnectTimeoutSeconds = 10;
constexpr int kIdleTimeoutMs = 120 * 1000;

constexpr std::string_view kUser = "lector";
constexpr std::string_view kNoCredential =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"lector\"\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kRefusal = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kBadGateway = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Target {
  std::string host;
  int port = 0;
  std::string forwarded_head;  // empty for a tunnel
};

// "host:port" or "[v6]:port".
std::optional<std::pair<std::string, int>> split_authority(std::string_view authority, int default_port) {
  if (authority.find('@') != std::string_view::npos || authority.empty()) return std::nullopt;
  std::string host;
  std::string_view rest;
  if (authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = std::string(authority.substr(1, close - 1));
    rest = authority.substr(close + 1);
  } else {
    const size_t colon = authority.find(':');
    host = std::string(authority.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
  }
  int port = default_port;
  if (!rest.empty()) {
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return std::nullopt;
    port = 0;
    for (char c : rest.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      port = port * 10 + (c - '0');
    }
  }
  if (host.empty() || port <= 0 || port > 65535) return std::nullopt;
  return std::make_pair(host, port);
}

std::optional<Target> read_target(const RequestHead& head) {
  if (head.method == "CONNECT") {
    auto authority = split_authority(head.target, -1);
    if (!authority) return std::nullopt;
    return Target{authority->first, authority->second, {}};
  }
  std::string_view target = head.target;
  int default_port = 0;
  for (auto [scheme, port] : {std::pair<std::string_view, int>{"http://", 80}, {"ws://", 80}}) {
    if (target.size() > scheme.size() && equals_ignoring_ascii_case(target.substr(0, scheme.size()), scheme)) {
      target.remove_prefix(scheme.size());
      default_port = port;
      break;
    }
  }
  if (default_port == 0) return std::nullopt;
  const size_t path_start = target.find_first_of("/?#");
  auto authority = split_authority(target.substr(0, path_start), default_port);
  if (!authority) return std::nullopt;
  std::string path = path_start == std::string_view::npos ? "/" : std::string(target.substr(path_start));
  if (path.front() != '/') path.insert(0, "/");
  if (const size_t fragment = path.find('#'); fragment != std::string::npos) path.erase(fragment);
  // The upstream sees an origin-form request and closes after answering, so a kept-alive
  // client connection can never carry a second request to another host through it.
  std::string forwarded = head.method + " " + path + " HTTP/1.1\r\n";
  for (const auto& [name, value] : head.headers) {
    if (equals_ignoring_ascii_case(name, "Proxy-Connection") || equals_ignoring_ascii_case(name, "Proxy-Authorization") ||
        equals_ignoring_ascii_case(name, "Connection") || equals_ignoring_ascii_case(name, "Keep-Alive")) {
      continue;
    }
    forwarded += name + ": " + value + "\r\n";
  }
  const bool upgrade = !header_values(head, "Upgrade").empty();
  forwarded += upgrade ? "Connection: Upgrade\r\n\r\n" : "Connection: close\r\n\r\n";
  return Target{authority->first, authority->second, std::move(forwarded)};
}

int connect_checked(const Target& target, const AddressCheck& check) {
  const auto addresses = resolve_host(target.host, target.port);
  if (addresses.empty() || !check(addresses)) return -2;
  for (const auto& address : addresses) {
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    set_timeouts(fd, kConnectTimeoutSeconds);
    const socklen_t size = address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0) return fd;
    ::close(fd);
  }
  return -1;
}

// Copies both ways until both sides are done or the link idles too long.
void relay(int client, int upstream) {
  pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
  bool open[2] = {true, true};
  char buffer[16384];
  while (open[0] || open[1]) {
    fds[0].events = open[0] ? POLLIN : 0;
    fds[1].events = open[1] ? POLLIN : 0;
    const int ready = ::poll(fds, 2, kIdleTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    for (int side = 0; side < 2; ++side) {
      if (!open[side] || (fds[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
      const int other = fds[1 - side].fd;
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        open[side] = false;
        ::shutdown(other, SHUT_WR);
        if (got < 0) return;
        continue;
      }
      if (!send_all(other, std::string_view(buffer, static_cast<size_t>(got)))) return;
    }
  }
}

void serve_proxy_connection(int client_fd, AddressFilterProxy::State& state) {
  Fd client(client_fd);
  set_timeouts(client.get(), kHeadTimeoutSeconds);
  std::string buffer;
  size_t head_end = std::string::npos;
  char chunk[8192];
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (buffer.size() > kMaxHeadBytes) return;
    const ssize_t got = ::recv(client.get(), chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    buffer.append(chunk, static_cast<size_t>(got));
  }
  const auto head = parse_request_head(std::string_view(buffer).substr(0, head_end));
  if (!head || !carries_secret(*head, "Proxy-Authorization", state.authorization)) {
    send_all(client.get(), kNoCredential);
    return;
  }
  const auto target = read_target(*head);
  if (!target) {
    send_all(client.get(), kRefusal);
    return;
  }
  const int upstream_fd = connect_checked(*target, state.check);
  if (upstream_fd == -2) {
    send_all(client.get(), kRefusal);
    return;
  }
  if (upstream_fd < 0) {
    send_all(client.get(), kBadGateway);
    return;
  }
  Fd upstream(upstream_fd);
  const std::string_view rest = std::string_view(buffer).substr(head_end + 4);
  if (target->forwarded_head.empty()) {
    if (!send_all(client.get(), "HTTP/1.1 200 Connection established\r\n\r\n")) return;
  } else if (!send_all(upstream.get(), target->forwarded_head)) {
    return;
  }
  if (!rest.empty() && !send_all(upstream.get(), rest)) return;
  timeval none{};
  setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
  setsockopt(upstream.get(), SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
  relay(client.get(), upstream.get());
}

}  // namespace

Outcome<std::unique_ptr<AddressFilterProxy>> AddressFilterProxy::start(AddressCheck check) {
  const auto password = random_secret();
  if (!password) return Failure{"no hay fuente aleatoria segura"};
  const std::string user_password = std::string(kUser) + ":" + *password;
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(user_password.data()), user_password.size());
  auto state = std::make_shared<State>();
  state->authorization = std::string("Basic ") + encoded;
  g_free(encoded);
  state->check = check ? std::move(check) : AddressCheck(all_public);

  auto listening = listen_on_loopback(128);
  if (!listening.ok()) return Failure{listening.error()};
  const int listener = listening.value().fd;
  std::unique_ptr<AddressFilterProxy> proxy(new AddressFilterProxy());
  const std::string address = "127.0.0.1:" + std::to_string(listening.value().port);
  proxy->url_ = "http://" + address;
  proxy->credential_ = {std::string(kUser), *password};
  proxy->state_ = state;
  proxy->listener_ = listener;
  proxy->accept_ = std::thread([listener, state] {
    accept_connections(listener, kMaxProxyConnections, [state](int fd) { serve_proxy_connection(fd, *state); });
  });
  return proxy;
}

const std::string& AddressFilterProxy::authorization() const { return state_->authorization; }

AddressFilterProxy::~AddressFilterProxy() {
  ::shutdown(listener_, SHUT_RDWR);
  if (accept_.joinable()) accept_.join();
  ::close(listener_);
}

}  // namespace shell::renderer

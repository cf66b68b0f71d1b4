/*
 * Holds client connections until a full request head has arrived, then hands them to a limited set
 * of workers. admit() puts a socket in waiting_, the poller thread reads it without blocking, and
 * place() queues it as a member if its head is authorised, otherwise as a guest with tighter
 * limits. A worker serves it through serve_ and either closes it or returns it to waiting_ for its
 * next request. mutex_ guards the queues and counters, but is released while polling and while
 * serving; wake_fd_ interrupts the poller when the waiting set changes.
 */
#include "http/connection_gate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>

namespace quillory::backend {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTimedOut = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kHeadTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// A request refused before its body was read (too large) leaves that body in the socket,
// and closing then resets the connection: the client may never see the answer. So what is
// still arriving is read and dropped for a moment first, within a time and size bound.
constexpr auto kDrainTime = std::chrono::milliseconds(200);
constexpr std::size_t kMaxDrainBytes = std::size_t{1} << 20;

void drain_before_close(int fd) {
  char probe = 0;
  // With nothing unread, a close does not cut the answer off, so no time is spent here.
  if (::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return;
  ::shutdown(fd, SHUT_WR);
  const auto until = Clock::now() + kDrainTime;
  std::size_t dropped = 0;
  char buffer[16384];
  // The total is checked before each read, so it can pass the cap by less than one buffer.
  while (dropped < kMaxDrainBytes) {
    // The time left is worked out again on each round, so a client sending a trickle cannot
    // stretch the wait. Stopping at zero also keeps a negative value, which means no time limit,
    // away from poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0) break;
    dropped += static_cast<std::size_t>(got);
  }
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Where the head ends (after its blank line), or npos.
std::size_t head_end(std::string_view buffer) {
  // Both searches begin at the newline that ends the last header line. In "GET / HTTP/1.1\r\n\r\n"
  // the first finds 15, and 15 + 3 gives 18, the full length.
  const std::size_t crlf = buffer.find("\n\r\n");
  const std::size_t lf = buffer.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::string_view::npos;
  // npos is the largest possible value, so the comparison also works when just one form was found.
  return crlf < lf ? crlf + 3 : lf + 2;
}

// Any length other than a literal "0", or any Transfer-Encoding, counts as a body. For guests this
// decides whether they need one of the scarcer body slots.
bool has_body(std::string_view head) {
  const std::string_view length = head_header(head, "Content-Length");
  return (!length.empty() && length != "0") || !head_header(head, "Transfer-Encoding").empty();
}

std::string address_text(const sockaddr_storage& address, int* port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    if (port) *port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    if (port) *port = ntohs(in->sin6_port);
  }
  return text;
}

std::string peer_of(int fd, int* port = nullptr) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
  return address_text(address, port);
}

// A request's bytes: first what the gate already read, then the socket. Every wait is
// bounded by the I/O time-out and, for requests without the token, by their deadline.
class GateStream final : public httplib::Stream {
 public:
  GateStream(int fd, std::string buffered, std::chrono::milliseconds io_timeout, std::optional<Clock::time_point> deadline)
      : fd_(fd), buffer_(std::move(buffered)), io_timeout_(io_timeout), deadline_(deadline) {}

  // Bytes the gate has already read count as readable; the socket itself might stay silent after
  // them.
  bool is_readable() const override { return offset_ < buffer_.size() || wait(POLLIN); }
  bool is_writable() const override { return wait(POLLOUT); }

  ssize_t read(char* ptr, size_t size) override {
    // The socket is read just when the buffer is used up, so a call may return less than was
    // asked: with 10 bytes buffered and room for 4096 it returns 10 without waiting.
    while (offset_ == buffer_.size()) {
      if (!wait(POLLIN)) return -1;
      char chunk[4096];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      // The socket turned out to have nothing after all, so wait again; a return of 0 further down
      // means the peer closed.
      if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (got <= 0) return got;
      buffer_.assign(chunk, static_cast<std::size_t>(got));
      offset_ = 0;
    }
    const std::size_t n = std::min(size, buffer_.size() - offset_);
    std::copy_n(buffer_.data() + offset_, n, ptr);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!wait(POLLOUT)) return -1;
    ssize_t sent;
    do {
      // MSG_NOSIGNAL turns a closed peer into an error return where SIGPIPE would otherwise end
      // the process.
      sent = ::send(fd_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    // A socket that is full again counts as zero bytes sent, not as a failure.
    return sent < 0 && errno == EAGAIN ? 0 : sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = peer_of(fd_, &port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) ip = address_text(address, &port);
  }
  socket_t socket() const override { return fd_; }

  // What was read past the request: the start of the next one on this connection.
  std::string leftover() const { return buffer_.substr(offset_); }

 private:
  bool wait(short events) const {
    auto timeout = io_timeout_;
    if (deadline_) {
      // The deadline covers the request as a whole, so each wait gets the smaller of the two
      // limits: with a 5000 ms time-out and 1200 ms left, it waits 1200 ms.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now());
      if (left.count() <= 0) return false;
      timeout = std::min(timeout, left);
    }
    pollfd entry{fd_, events, 0};
    int ready;
    do {
      ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    // Hang-ups and socket errors count as ready too; the recv or send that follows reports them.
    return ready > 0;
  }

  int fd_;
  std::string buffer_;
  std::size_t offset_ = 0;
  std::chrono::milliseconds io_timeout_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace

std::string_view head_header(std::string_view head, std::string_view name) {
  // Starting at the first newline skips the request line. The first header with the name wins, and
  // an absent header gives the same empty result as one without a value. The result points into
  // head and is valid no longer than it.
  std::size_t start = head.find('\n');
  while (start != std::string_view::npos && start + 1 < head.size()) {
    const std::size_t end = head.find('\n', start + 1);
    const std::string_view line = head.substr(start + 1, end == std::string_view::npos ? head.npos : end - start - 1);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && equals_ignoring_case(line.substr(0, colon), name)) {
      return trim_blanks(line.substr(colon + 1));
    }
    start = end;
  }
  return {};
}

ConnectionGate::ConnectionGate(GateLimits limits, Authorised authorised, Serve serve)
    : limits_(limits), authorised_(std::move(authorised)), serve_(std::move(serve)) {
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) throw std::runtime_error("cannot create the connection gate");
  // The poller starts last, when wake_fd_ is ready for it to use.
  poller_ = std::thread([this] { poll_loop(); });
}

ConnectionGate::~ConnectionGate() {
  // The threads must have ended before wake_fd_ is closed, since they poll it and write to it.
  stop();
  ::close(wake_fd_);
}

// Takes ownership of fd in every case: if the gate is stopping or no room can be made, the socket
// is closed here.
void ConnectionGate::admit(int fd) {
  auto connection = std::make_unique<Connection>();
  connection->fd = fd;
  connection->client = peer_of(fd);
  connection->since = Clock::now();
  std::lock_guard lock(mutex_);
  connection->order = next_order_++;
  if (stopping_ || !make_room(connection->client)) return close_connection(std::move(connection));
  waiting_.emplace(fd, std::move(connection));
  // Without this the poller would not watch the new socket until its current poll ended, up to a
  // second later.
  wake();
}

void ConnectionGate::stop() {
  // A second caller waits until the first has ended everything.
  std::lock_guard stopping(stop_mutex_);
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      stopping_ = true;
      // Requests being served see their connection end at once.
      for (int fd : busy_) ::shutdown(fd, SHUT_RDWR);
    }
  }
  work_.notify_all();
  wake();
  // mutex_ is not held during the joins, because the threads need it to finish. place() starts no
  // worker once stopping_ is set, so workers_ no longer changes while it is walked.
  if (poller_.joinable()) poller_.join();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  std::lock_guard lock(mutex_);
  for (auto& [fd, connection] : waiting_) ::close(fd);
  waiting_.clear();
  for (auto* queue : {&members_, &guests_}) {
    for (auto& connection : *queue) ::close(connection->fd);
    queue->clear();
  }
}

void ConnectionGate::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

// Callers hold mutex_, so the answer is sent without waiting: a client that is not reading may
// miss it, but cannot hold up the gate.
void ConnectionGate::close_connection(Owned connection, std::string_view answer) {
  if (!answer.empty()) {
    [[maybe_unused]] const ssize_t sent =
        ::send(connection->fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  ::close(connection->fd);
}

// Counts unfinished heads, idle kept-alive connections and queued guests of one client. Queued
// members and requests being served are left out.
std::size_t ConnectionGate::waiting_for(const std::string& client) const {
  std::size_t count = 0;
  for (const auto& [fd, connection] : waiting_) count += connection->client == client ? 1 : 0;
  for (const auto& connection : guests_) count += connection->client == client ? 1 : 0;
  return count;
}

// Over a cap, the connection that has waited longest without ever showing the token
// makes way: a client that sends its head at once is never the one waiting longest.
bool ConnectionGate::make_room(const std::string& client) {
  const auto evict_oldest = [this](const std::string* only) {
    auto victim = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      // Connections that have already been served as members are spared, and queued guests are not
      // in waiting_ at all. When those alone fill a cap there is no victim, and admit() turns the
      // newcomer away.
      if (it->second->trusted || (only && it->second->client != *only)) continue;
      if (victim == waiting_.end() || it->second->order < victim->second->order) victim = it;
    }
    if (victim == waiting_.end()) return false;
    close_connection(std::move(victim->second));
    waiting_.erase(victim);
    return true;
  };
  // Reaching the cap is enough to evict, which leaves a place for the newcomer: at a cap of 4 with
  // 4 waiting, one goes and the new one makes 4 again.
  while (waiting_for(client) >= limits_.max_waiting_per_client) {
    if (!evict_oldest(&client)) return false;
  }
  while (waiting_.size() + guests_.size() >= limits_.max_waiting) {
    if (!evict_oldest(nullptr)) return false;
  }
  return true;
}

// Queues the connection once its head is complete and returns true; otherwise returns false and
// the caller still owns it. It runs under mutex_, and so does authorised_, which therefore must
// not call back into the gate. The buffer may hold bytes beyond the head, and these stay with the
// connection for the worker.
bool ConnectionGate::place(Owned& connection) {
  const std::size_t end = head_end(connection->buffer);
  if (end == std::string::npos) return false;
  const std::string_view head(connection->buffer.data(), end);
  if (authorised_(head)) {
    connection->kind = Kind::Member;
    members_.push_back(std::move(connection));
  } else {
    connection->kind = has_body(head) ? Kind::GuestWithBody : Kind::Guest;
    guests_.push_back(std::move(connection));
  }
  // Workers are started as requests need them, up to the limit.
  if (!stopping_ && idle_workers_ < members_.size() + guests_.size() && workers_.size() < limits_.workers) {
    // The new thread waits for mutex_ until the caller lets go. With one idle worker and two
    // queued requests, one more is started.
    workers_.emplace_back([this] { worker_loop(); });
  }
  work_.notify_one();
  return true;
}

// Reads what has arrived, and leaves connection null if it was queued or closed. If it is still
// set, the head is unfinished and the caller must put it back.
void ConnectionGate::read_head(Owned& connection) {
  char chunk[4096];
  while (connection) {
    // One byte beyond the limit is allowed, to tell a full buffer from an oversized one: with a
    // limit of 8192 and 8000 bytes held, room is 193. It is at least 1 even for a longer leftover,
    // because a recv of zero bytes would return 0 and look like a closed peer.
    const std::size_t room = limits_.max_head_bytes + 1 - std::min(connection->buffer.size(), limits_.max_head_bytes);
    const ssize_t got = ::recv(connection->fd, chunk, std::min(sizeof chunk, room), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) return close_connection(std::move(connection));
    connection->buffer.append(chunk, static_cast<std::size_t>(got));
    if (place(connection)) return;
    if (connection->buffer.size() > limits_.max_head_bytes) return close_connection(std::move(connection), kHeadTooLarge);
  }
}

void ConnectionGate::poll_loop() {
  std::vector<pollfd> entries;
  while (true) {
    int timeout_ms = 1000;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // Entry 0 is the wake descriptor, so the loop over the connections below starts at 1.
      entries.assign(1, pollfd{wake_fd_, POLLIN, 0});
      const auto now = Clock::now();
      for (const auto& [fd, connection] : waiting_) {
        entries.push_back(pollfd{fd, POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(connection->since +
                                                                                 limits_.head_deadline - now);
        // The time left was cut to whole milliseconds, so 1 is added to keep poll from waking just
        // short of the deadline: 250.7 ms gives 251. Overdue connections give 0, which makes poll
        // return at once.
        timeout_ms = std::clamp(static_cast<int>(left.count()) + 1, 0, timeout_ms);
      }
    }
    if (::poll(entries.data(), entries.size(), timeout_ms) < 0 && errno != EINTR) return;
    std::uint64_t drained = 0;
    // Reading resets the counter, however many wakes it holds, so the next poll can sleep again.
    // The descriptor is non-blocking, so this returns at once when nobody called wake().
    [[maybe_unused]] const ssize_t read = ::read(wake_fd_, &drained, sizeof drained);

    std::lock_guard lock(mutex_);
    if (stopping_) return;
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if (entries[i].revents == 0) continue;
      auto found = waiting_.find(entries[i].fd);
      if (found == waiting_.end()) continue;  // made way for another meanwhile
      // Taken out of the map before reading, because read_head() may queue or close it; it goes
      // back in if it is still owned here.
      Owned connection = std::move(found->second);
      waiting_.erase(found);
      read_head(connection);
      if (connection) waiting_.emplace(connection->fd, std::move(connection));
    }
    const auto now = Clock::now();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      // Measured from the start of the wait and not from the last byte, so sending the head slowly
      // does not buy more time.
      if (it->second->since + limits_.head_deadline > now) {
        ++it;
        continue;
      }
      // An idle kept-alive connection just ends; a head left unfinished is told why.
      const bool started = !it->second->buffer.empty();
      close_connection(std::move(it->second), started ? kTimedOut : std::string_view());
      it = waiting_.erase(it);
    }
  }
}

// Waits until a request may run and claims it, or returns null when the gate stops. Claiming
// happens inside the wait's condition, so the choice and the guest counters change together under
// the lock.
ConnectionGate::Owned ConnectionGate::take_job(std::unique_lock<std::mutex>& lock) {
  const auto guest_fits = [this](const Owned& connection) {
    return guests_busy_ < limits_.max_guests_busy &&
           (connection->kind != Kind::GuestWithBody || guest_bodies_busy_ < limits_.max_guest_bodies_busy);
  };
  Owned job;
  ++idle_workers_;
  work_.wait(lock, [&] {
    if (stopping_) return true;
    if (!members_.empty()) {
      job = std::move(members_.front());
      members_.pop_front();
      return true;
    }
    // Members have gone first. Among guests, the first that fits is taken, so one waiting for a
    // body slot does not block those behind it that have no body.
    const auto guest = std::find_if(guests_.begin(), guests_.end(), guest_fits);
    if (guest == guests_.end()) return false;
    job = std::move(*guest);
    guests_.erase(guest);
    ++guests_busy_;
    if (job->kind == Kind::GuestWithBody) ++guest_bodies_busy_;
    return true;
  });
  --idle_workers_;
  // Listed here so that stop() can shut the socket down while it is being served.
  if (job) busy_.insert(job->fd);
  return job;
}

void ConnectionGate::worker_loop() {
  std::unique_lock lock(mutex_);
  while (Owned connection = take_job(lock)) {
    lock.unlock();
    const Kind kind = connection->kind;
    const bool member = kind == Kind::Member;
    // Guests get a single request per connection. With a limit of 100, a member's request that
    // starts with served at 99 is the last.
    const bool last = !member || connection->served + 1 >= limits_.max_requests_per_connection;
    std::optional<Clock::time_point> deadline;
    // A guest's deadline runs from when its connection was admitted, so reading the head, queueing
    // and being served share one time allowance.
    if (!member) deadline = connection->since + limits_.head_deadline;
    GateStream stream(connection->fd, std::move(connection->buffer), limits_.io_timeout, deadline);
    bool again = false;
    try {
      again = serve_(stream, last) && !last;
    } catch (...) {
      again = false;
    }
    connection->buffer = stream.leftover();
    // Done without the lock, because draining can take up to 200 ms.
    if (!again) drain_before_close(connection->fd);

    lock.lock();
    // Removed before the socket is closed; otherwise stop() could shut down an unrelated socket
    // that had been given the same number.
    busy_.erase(connection->fd);
    if (!member) {
      --guests_busy_;
      if (kind == Kind::GuestWithBody) --guest_bodies_busy_;
      // The freed slot may suit a queued guest that the idle workers had to pass over.
      work_.notify_all();
    }
    if (!again || stopping_) {
      close_connection(std::move(connection));
      continue;
    }
    connection->served += 1;
    connection->trusted = true;
    connection->kind = Kind::Waiting;
    // The deadline starts afresh, so head_deadline also limits how long a kept-alive connection
    // may sit idle.
    connection->since = Clock::now();
    // The next request may already be complete in the leftover bytes. Poll would not report those,
    // since they have left the socket, so they are tried here first.
    if (!place(connection)) {
      waiting_.emplace(connection->fd, std::move(connection));
      wake();
    }
  }
}

}  // namespace quillory::backend

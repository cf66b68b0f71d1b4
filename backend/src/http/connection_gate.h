#pragma once
// Connections between the accept loop and the request handlers. Until a request's head
// (request line and headers) has fully arrived, its connection costs no thread: one
// poll loop reads every waiting head, with an overall deadline and caps per client and
// in total. Only a complete head is handed to a worker. Requests that bear the access
// token may use every worker; requests without it (the health probe, preflights,
// webhook notices, refusals) share a few, are read under the same overall deadline and
// close their connection afterwards. So clients that send their heads slowly, or never
// finish them, cannot keep the page's own requests waiting.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillory::backend {

struct GateLimits {
  std::chrono::milliseconds head_deadline{10000};  // to receive a whole head (and a guest's body)
  std::chrono::milliseconds io_timeout{5000};      // for each read or write of a request being served
  std::size_t max_waiting = 512;                   // connections whose head is still arriving
  std::size_t max_waiting_per_client = 128;
  std::size_t workers = 256;                       // started as needed
  std::size_t max_guests_busy = 16;      // requests without the token being served at once
  std::size_t max_guest_bodies_busy = 8;  // of those, requests with a body to read
  std::size_t max_head_bytes = 32 * 1024;
  std::size_t max_requests_per_connection = 100;
};

// The value of a header in a request head (first match, name in any letter case), or "".
std::string_view head_header(std::string_view head, std::string_view name);

class ConnectionGate {
 public:
  // Whether a complete request head (up to its blank line) bears the access token.
  using Authorised = std::function<bool(std::string_view head)>;
  // Serves one request read from `stream`; true when the connection may carry another.
  // `last` asks the server to close the connection after answering.
  using Serve = std::function<bool(httplib::Stream& stream, bool last)>;

  ConnectionGate(GateLimits limits, Authorised authorised, Serve serve);
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Takes an accepted socket; never blocks on the client.
  void admit(int fd);
  // Closes every connection and ends the threads; idempotent.
  void stop();

 private:
  enum class Kind { Waiting, Member, Guest, GuestWithBody };
  struct Connection {
    int fd = -1;
    std::string client;
    std::string buffer;  // received and not yet consumed
    std::chrono::steady_clock::time_point since;
    std::uint64_t order = 0;
    bool trusted = false;  // has carried a request with the token
    std::size_t served = 0;
    Kind kind = Kind::Waiting;
  };
  using Owned = std::unique_ptr<Connection>;

  void poll_loop();
  void worker_loop();
  void read_head(Owned& connection);  // the connection is moved on when its head completes
  bool place(Owned& connection);      // under the lock: queue it when its head is complete
  bool make_room(const std::string& client);
  Owned take_job(std::unique_lock<std::mutex>& lock);  // waits; nothing once stopping
  std::size_t waiting_for(const std::string& client) const;
  void wake();
  void close_connection(Owned connection, std::string_view answer = {});

  GateLimits limits_;
  Authorised authorised_;
  Serve serve_;
  int wake_fd_ = -1;
  std::mutex stop_mutex_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::map<int, Owned> waiting_;
  std::deque<Owned> members_;
  std::deque<Owned> guests_;
  std::set<int> busy_;
  std::size_t idle_workers_ = 0;
  std::size_t guests_busy_ = 0;
  std::size_t guest_bodies_busy_ = 0;
  std::uint64_t next_order_ = 0;
  bool stopping_ = false;
  std::thread poller_;
  std::vector<std::thread> workers_;
};

}  // namespace quillory::backend

#include "http/gated_server.h"

namespace quillory::backend {
namespace {

// The accept loop hands each socket straight to the gate, which never blocks.
class HandOverQueue final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

}  // namespace

GatedServer::GatedServer(GateLimits limits, ConnectionGate::Authorised authorised)
    : gate_(limits, std::move(authorised), [this](httplib::Stream& stream, bool last) { return serve(stream, last); }) {
  new_task_queue = [] { return new HandOverQueue(); };
  // What the Keep-Alive header announces; the gate enforces it.
  set_keep_alive_max_count(limits.max_requests_per_connection);
}

bool GatedServer::process_and_close_socket(socket_t sock) {
  gate_.admit(sock);
  return true;
}

bool GatedServer::serve(httplib::Stream& stream, bool last) {
  bool closed = false;
  const bool answered = process_request(stream, last, closed, nullptr);
  return answered && !closed;
}

}  // namespace quillory::backend

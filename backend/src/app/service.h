#pragma once
// The HTTP service: access checks before routing, then the route tables.
#include <httplib.h>

#include <atomic>
#include <memory>

#include "api/service_state.h"
#include "app/webhook_server.h"
#include "http/access.h"
#include "http/gated_server.h"
#include "http/router.h"

namespace quillory::backend {

class Service {
 public:
  explicit Service(ServiceConfig config);
  ~Service();

  // Binds the configured host and port (port 0 picks a free one); false on failure.
  bool bind();
  int port() const { return port_; }
  // Serves until stop().
  void run();
  // Ends every stream and the server; safe from any thread.
  void stop();
  ServiceState& state() { return *state_; }

 private:
  httplib::Server::HandlerResponse check_access(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<ServiceState> state_;
  AccessPolicy policy_;
  Router router_;
  GatedServer server_;
  int port_ = 0;
  socket_t listen_socket_ = -1;
  WebhookServer webhooks_;
  // The library ignores a stop that comes before its accept loop is running, so stop()
  // and run() meet through these flags instead.
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> run_started_{false};
  std::atomic<bool> run_finished_{false};
};

}  // namespace quillory::backend

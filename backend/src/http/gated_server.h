#pragma once
// The HTTP server with its connections behind a ConnectionGate: the library still parses
// and routes each request, but no longer owns a thread per connection.
#include <httplib.h>

#include "http/connection_gate.h"

namespace quillory::backend {

class GatedServer : public httplib::Server {
 public:
  GatedServer(GateLimits limits, ConnectionGate::Authorised authorised);
  // Closes every connection (requests being served end at once).
  void stop_connections() { gate_.stop(); }

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool serve(httplib::Stream& stream, bool last);

  ConnectionGate gate_;
};

}  // namespace quillory::backend

#pragma once
// What the service's two HTTP servers (the API and the webhook address) share: every
// method through the route table, and failures answered in the client's error shape.
#include <httplib.h>

#include <atomic>
#include <string>

#include "http/access.h"
#include "http/router.h"

namespace quillory::backend {

// The target without its query.
std::string raw_path(const std::string& target);

// Sends every request that passed the pre-routing checks to `router`, and gives the
// library's own error replies (bad request line, body too large…) a message.
void serve_routes(httplib::Server& server, const Router& router);

// Answers 403 and returns true when the Host header does not name this server (a page
// reaching us through a name rebound to this computer).
bool refuse_foreign_host(const AccessPolicy& policy, const httplib::Request& request, httplib::Response& response);

// Stops a server whose accept loop has been started: the library ignores a stop that comes
// before the loop runs, so this waits for it to run, or for `ended`.
void stop_listening(httplib::Server& server, const std::atomic<bool>& ended);

}  // namespace quillory::backend

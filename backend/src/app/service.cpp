#include "app/service.h"

#include <sys/socket.h>

#include <cstdio>

#include "app/http_serving.h"
#include "files/project_files.h"

namespace quillory::backend {

Service::Service(ServiceConfig config)
    : state_(std::make_unique<ServiceState>(config)),
      policy_(config.token, config.host, config.port, config.dev),
      // Requests that bear the token keep a reserve of workers while others are held.
      server_(config.connections,
              [this](std::string_view head) { return policy_.token_matches(head_header(head, "X-Auth-Token")); }),
      port_(config.port),
      webhooks_(*state_) {
  register_system_routes(router_, *state_);
  register_project_routes(router_, *state_);
  register_file_routes(router_, *state_);
  register_conversation_routes(router_, *state_);
  register_settings_routes(router_, *state_);
  register_llm_routes(router_, *state_);
  register_agent_routes(router_, *state_);
  register_image_routes(router_, *state_);
  register_automation_routes(router_, *state_);
  register_mail_routes(router_, *state_);
  register_account_routes(router_, *state_);
  register_library_routes(router_, *state_);
  register_google_routes(router_, *state_);

  server_.set_payload_max_length(static_cast<std::size_t>(kMaxFileBytes));
  // Remember the listening socket so that bind() can widen its accept queue.
  server_.set_socket_options([this](socket_t socket) {
    httplib::default_socket_options(socket);
    listen_socket_ = socket;
  });
  server_.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) { return check_access(request, response); });
  serve_routes(server_, router_);
}

Service::~Service() = default;

bool Service::bind() {
  if (port_ == 0) {
    port_ = server_.bind_to_any_port(state_->config().host);
    if (port_ <= 0) return false;
    policy_ = AccessPolicy(state_->config().token, state_->config().host, port_, state_->config().dev);
  } else if (!server_.bind_to_port(state_->config().host, port_)) {
    return false;
  }
  // The library listens with a queue of 5; many clients connecting at once (the page
  // opens several requests and streams together) would otherwise see stalled connects.
  if (listen_socket_ >= 0) ::listen(listen_socket_, SOMAXCONN);
  // Webhooks are a convenience: the service runs on without them.
  if (!webhooks_.bind()) std::fprintf(stderr, "core-engine: no port for webhook notices\n");
  return true;
}

void Service::run() {
  run_started_ = true;
  if (!stop_requested_) {
    webhooks_.start();
    server_.listen_after_bind();
  }
  server_.stop_connections();
  run_finished_ = true;
}

void Service::stop() {
  stop_requested_ = true;
  webhooks_.stop();
  state_->stop();
  // Requests being served end now, so the accept loop's end is the last thing left.
  server_.stop_connections();
  if (run_started_) stop_listening(server_, run_finished_);
  else server_.stop();
}

httplib::Server::HandlerResponse Service::check_access(const httplib::Request& request, httplib::Response& response) {
  using Result = httplib::Server::HandlerResponse;
  if (refuse_foreign_host(policy_, request, response)) return Result::Handled;
  const std::string origin = request.get_header_value("Origin");
  const bool origin_ok = !origin.empty() && policy_.origin_allowed(origin);
  if (origin_ok) {
    response.set_header("Access-Control-Allow-Origin", origin);
    response.set_header("Vary", "Origin");
  }
  const std::string path = raw_path(request.target);
  if (request.method == "OPTIONS") {
    if (!origin_ok) {
      reply_error(response, 403, "Origen no permitido.");
      return Result::Handled;
    }
    response.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
    response.set_header("Access-Control-Allow-Headers", "Content-Type, X-Auth-Token");
    response.set_header("Access-Control-Max-Age", "600");
    response.status = 204;
    return Result::Handled;
  }
  if (path.rfind("/api/", 0) != 0) {
    reply_error(response, 404, "Ruta desconocida.");
    return Result::Handled;
  }
  const bool open_route = request.method == "GET" && path == "/api/health";
  if (!open_route && !policy_.token_matches(request.get_header_value("X-Auth-Token"))) {
    reply_error(response, 401, "Falta el token de acceso o no es válido.");
    return Result::Handled;
  }
  return Result::Unhandled;
}

}  // namespace quillory::backend

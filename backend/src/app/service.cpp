#include "app/service.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "automations/webhook.h"
#include "core/api_error.h"
#include "files/project_files.h"

namespace quillory::backend {
namespace {

std::string raw_path(const std::string& target) { return target.substr(0, target.find('?')); }

const char* default_message(int status) {
  switch (status) {
    case 400: return "Petición no válida.";
    case 401: return "Falta el token de acceso o no es válido.";
    case 403: return "Acceso denegado.";
    case 404: return "No encontrado.";
    case 405: return "Método no permitido.";
    case 413: return "El cuerpo de la petición es demasiado grande.";
    default: return "Error del motor local.";
  }
}

}  // namespace

Service::Service(ServiceConfig config)
    : state_(std::make_unique<ServiceState>(config)),
      policy_(config.token, config.host, config.port, config.dev),
      port_(config.port) {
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

  // Each open event stream holds a worker, so keep plenty of them.
  const std::size_t workers = config.worker_threads;
  server_.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  server_.set_payload_max_length(static_cast<std::size_t>(kMaxFileBytes));
  // Remember the listening socket so that bind() can widen its accept queue.
  server_.set_socket_options([this](socket_t socket) {
    httplib::default_socket_options(socket);
    listen_socket_ = socket;
  });
  server_.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) { return check_access(request, response); });
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) { dispatch(request, response); };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Put(".*", handler);
  server_.Delete(".*", handler);
  server_.Patch(".*", handler);
  server_.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty() || response.status < 400) return httplib::Server::HandlerResponse::Unhandled;
    reply_error(response, response.status, default_message(response.status));
    return httplib::Server::HandlerResponse::Handled;
  }));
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
  return true;
}

void Service::run() {
  run_started_ = true;
  if (!stop_requested_) server_.listen_after_bind();
  run_finished_ = true;
}

void Service::stop() {
  stop_requested_ = true;
  state_->stop();
  if (run_started_) {
    // Wait for the accept loop to be running (or to have ended) so the stop is not lost.
    while (!server_.is_running() && !run_finished_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server_.stop();
}

httplib::Server::HandlerResponse Service::check_access(const httplib::Request& request, httplib::Response& response) {
  using Result = httplib::Server::HandlerResponse;
  if (!policy_.host_allowed(request.get_header_value("Host"))) {
    reply_error(response, 403, "Host no permitido.");
    return Result::Handled;
  }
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
  if (is_webhook_path(path)) return webhook_gate(request, response);  // its secret is checked by its route
  const bool open_route = request.method == "GET" && path == "/api/health";
  if (!open_route && !policy_.token_matches(request.get_header_value("X-Auth-Token"))) {
    reply_error(response, 401, "Falta el token de acceso o no es válido.");
    return Result::Handled;
  }
  return Result::Unhandled;
}

void Service::dispatch(const httplib::Request& request, httplib::Response& response) {
  try {
    switch (router_.dispatch(request, response)) {
      case Router::Outcome::Handled: return;
      case Router::Outcome::NotFound: reply_error(response, 404, "Ruta desconocida."); return;
      case Router::Outcome::MethodNotAllowed: reply_error(response, 405, "Método no permitido."); return;
    }
  } catch (const ApiError& error) {
    reply_error(response, error.status(), error.what(), error.reason(), error.card());
  } catch (const nlohmann::json::exception&) {
    reply_error(response, 400, "El cuerpo de la petición no tiene la forma esperada.");
  } catch (const std::exception& error) {
    // The method and path only: queries and bodies may carry user data.
    std::fprintf(stderr, "core-engine: %s %s failed: %s\n", request.method.c_str(), raw_path(request.target).c_str(),
                 error.what());
    reply_error(response, 500, "Error interno del motor local.");
  }
}

}  // namespace quillory::backend

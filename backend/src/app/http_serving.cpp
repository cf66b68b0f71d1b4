#include "app/http_serving.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "api/service_state.h"
#include "core/api_error.h"

namespace quillory::backend {
namespace {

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

void route(const Router& router, const httplib::Request& request, httplib::Response& response) {
  try {
    switch (router.dispatch(request, response)) {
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

}  // namespace

std::string raw_path(const std::string& target) { return target.substr(0, target.find('?')); }

void serve_routes(httplib::Server& server, const Router& router) {
  const auto handler = [&router](const httplib::Request& request, httplib::Response& response) {
    route(router, request, response);
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Delete(".*", handler);
  server.Patch(".*", handler);
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty() || response.status < 400) return httplib::Server::HandlerResponse::Unhandled;
    reply_error(response, response.status, default_message(response.status));
    return httplib::Server::HandlerResponse::Handled;
  }));
}

bool refuse_foreign_host(const AccessPolicy& policy, const httplib::Request& request, httplib::Response& response) {
  if (policy.host_allowed(request.get_header_value("Host"))) return false;
  reply_error(response, 403, "Host no permitido.");
  return true;
}

void stop_listening(httplib::Server& server, const std::atomic<bool>& ended) {
  while (!server.is_running() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server.stop();
}

}  // namespace quillory::backend

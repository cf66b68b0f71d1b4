#include "llm/provider_http.h"

#include <exception>

#include "core/json_util.h"
#include "llm/sse_reader.h"
#include "net/http_client.h"

namespace quillory::backend {
namespace {

constexpr std::size_t kMaxStreamBytes = 64u * 1024u * 1024u;
constexpr std::size_t kMaxErrorText = 300;

std::string status_message(const HttpResponse& response) {
  std::string detail = response.body;
  if (const auto body = parse_json_bounded(response.body); body.is_object()) {
    detail.clear();
    if (body.contains("error")) {
      const auto& error = body["error"];
      if (error.is_object() && error.contains("message") && error["message"].is_string()) {
        detail = error["message"].get<std::string>();
      } else if (error.is_string()) {
        detail = error.get<std::string>();
      }
    } else if (body.contains("message") && body["message"].is_string()) {
      detail = body["message"].get<std::string>();
    }
  }
  if (detail.size() > kMaxErrorText) detail = detail.substr(0, kMaxErrorText) + "…";
  std::string message = "El proveedor respondió con el código " + std::to_string(response.status);
  if (response.status == 401 || response.status == 403) message += " (revisa la clave)";
  return detail.empty() ? message + "." : message + ": " + detail;
}

HttpRequest base_request(const ProviderEndpoint& endpoint, const std::string& path) {
  HttpRequest request;
  request.url = endpoint.base_url + path;
  request.headers = endpoint.headers;
  return request;
}

}  // namespace

std::string trim_base_url(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

void stream_events(const ProviderEndpoint& endpoint, const std::string& path, const nlohmann::json& body,
                   const std::atomic<bool>& cancel,
                   const std::function<void(const std::string&, const std::string&)>& on_event) {
  HttpRequest request = base_request(endpoint, path);
  request.method = "POST";
  request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  request.headers.emplace_back("Content-Type", "application/json");
  request.headers.emplace_back("Accept", "text/event-stream");
  request.timeout = std::chrono::minutes(10);
  request.max_bytes = kMaxStreamBytes;
  request.cancel = &cancel;
  bool any_event = false;
  SseReader reader([&](const std::string& event, const std::string& data) {
    any_event = true;
    on_event(event, data);
  });
  // The handler may throw; never let that unwind through libcurl.
  std::exception_ptr handler_error;
  const HttpResponse response = http_send(request, [&](std::string_view chunk) {
    try {
      reader.feed(chunk);
      return true;
    } catch (...) {
      handler_error = std::current_exception();
      return false;
    }
  });
  if (handler_error) std::rethrow_exception(handler_error);
  if (response.failure == HttpResponse::Failure::Cancelled) return;
  if (response.failure != HttpResponse::Failure::None) throw ProviderError(response.error);
  if (!response.ok()) throw ProviderError(status_message(response));
  reader.finish();
  // A server that ignored "stream" (or a page in between) sends no events at all.
  if (!any_event) throw ProviderError("El proveedor no respondió con un flujo de eventos.");
}

nlohmann::json parse_tool_input(const std::string& text) {
  if (text.empty()) return nlohmann::json::object();
  nlohmann::json value = parse_json_bounded(text);
  if (value.is_discarded()) return nlohmann::json{{"_invalid_arguments", text}};
  return value.is_object() ? value : nlohmann::json::object();
}

nlohmann::json parse_stream_event(const std::string& data) {
  const nlohmann::json event = parse_json_bounded(data);
  if (event.is_discarded()) throw ProviderError("El proveedor envió un fragmento que no es JSON.");
  const bool error_record = event.is_object() && (event.contains("error") || event.value("type", std::string()) == "error");
  if (error_record) {
    const auto& error = event.contains("error") ? event["error"] : event;
    std::string message = "Error del proveedor.";
    if (error.is_object() && error.contains("message") && error["message"].is_string()) {
      message = "Error del proveedor: " + error["message"].get<std::string>();
    }
    throw ProviderError(message);
  }
  return event;
}

namespace {

nlohmann::json exchange_json(HttpRequest request) {
  request.headers.emplace_back("Accept", "application/json");
  const HttpResponse response = http_send(request);
  if (response.failure != HttpResponse::Failure::None) throw ProviderError(response.error);
  if (!response.ok()) throw ProviderError(status_message(response));
  nlohmann::json value = parse_json_bounded(response.body);
  if (value.is_discarded()) throw ProviderError("El proveedor respondió algo que no es JSON.");
  return value;
}

}  // namespace

nlohmann::json get_json(const ProviderEndpoint& endpoint, const std::string& path) {
  HttpRequest request = base_request(endpoint, path);
  request.timeout = std::chrono::seconds(30);
  return exchange_json(std::move(request));
}

nlohmann::json post_json(const ProviderEndpoint& endpoint, const std::string& path, const nlohmann::json& body) {
  HttpRequest request = base_request(endpoint, path);
  request.method = "POST";
  request.timeout = std::chrono::seconds(120);
  request.max_bytes = 64u * 1024u * 1024u;
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return exchange_json(std::move(request));
}

}  // namespace quillory::backend

#include "automations/webhook.h"

#include "api/service_state.h"

namespace quillory::backend {

bool is_webhook_path(std::string_view path) {
  if (path.size() <= kWebhookPathPrefix.size() || path.substr(0, kWebhookPathPrefix.size()) != kWebhookPathPrefix) {
    return false;
  }
  return path.find('/', kWebhookPathPrefix.size()) == std::string_view::npos;
}

httplib::Server::HandlerResponse webhook_gate(const httplib::Request& request, httplib::Response& response) {
  using Result = httplib::Server::HandlerResponse;
  if (request.has_header("Transfer-Encoding")) {
    reply_error(response, 411, "El aviso debe indicar su tamaño (Content-Length).");
    return Result::Handled;
  }
  const std::string length = request.get_header_value("Content-Length");
  if (!length.empty()) {
    const bool digits = length.size() <= 12 && length.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoull(length) > kMaxWebhookBody) {
      reply_error(response, 413, "El aviso es demasiado grande.");
      return Result::Handled;
    }
  }
  return Result::Unhandled;
}

bool secrets_equal(std::string_view known, std::string_view given) {
  unsigned char diff = known.size() == given.size() ? 0 : 1;
  for (std::size_t i = 0; i < known.size(); ++i) {
    const char g = i < given.size() ? given[i] : '\0';
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(known[i]) ^ static_cast<unsigned char>(g)));
  }
  return diff == 0 && !known.empty();
}

}  // namespace quillory::backend

#include "app/webhook_server.h"

#include <sys/socket.h>

#include <mutex>
#include <random>

#include "app/http_serving.h"
#include "automations/webhook.h"

namespace quillory::backend {
namespace {

constexpr std::size_t kWorkers = 4;
// New ports are drawn below the range Linux hands out to outgoing connections, so the
// port kept once is unlikely to be held by one of them at a later start.
constexpr int kFirstDrawnPort = 20000;
constexpr int kLastDrawnPort = 32000;
constexpr int kDraws = 20;

int kept_port(SettingsRepo& settings) {
  const auto stored = settings.get(kWebhookPortSetting);
  if (!stored || !stored->is_number_integer()) return 0;
  const auto port = stored->get<long long>();
  return port > 0 && port < 65536 ? static_cast<int>(port) : 0;
}

std::string url_host(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

// Notices come without the token: each is one request on its connection, read within the
// gate's deadline, a few at a time.
GateLimits notice_limits() {
  GateLimits limits;
  limits.workers = kWorkers;
  limits.max_guests_busy = kWorkers;
  limits.max_guest_bodies_busy = kWorkers;
  limits.max_waiting = 64;
  limits.max_waiting_per_client = 32;
  return limits;
}

}  // namespace

WebhookPortChoice choose_webhook_port(SettingsRepo& settings, const std::function<bool(int)>& bind,
                                      const std::function<int()>& bind_any) {
  const int kept = kept_port(settings);
  if (kept > 0 && bind(kept)) return {kept, {}};
  std::mt19937 draw(std::random_device{}());
  std::uniform_int_distribution<int> ports(kFirstDrawnPort, kLastDrawnPort);
  int port = 0;
  for (int i = 0; i < kDraws && port == 0; ++i) {
    const int candidate = ports(draw);
    if (candidate != kept && bind(candidate)) port = candidate;
  }
  if (port == 0) port = bind_any();
  if (port <= 0) return {};
  settings.set(kWebhookPortSetting, port);
  WebhookPortChoice choice{port, {}};
  if (kept > 0) {
    choice.notice = "El puerto " + std::to_string(kept) +
                    " de los avisos estaba ocupado por otro programa; desde ahora llegan por el puerto " +
                    std::to_string(port) + ". Pega la dirección nueva en el otro sistema.";
  }
  return choice;
}

WebhookServer::WebhookServer(ServiceState& state)
    : state_(state),
      server_(notice_limits(), [](std::string_view) { return false; }),
      policy_({}, state.config().host, 0, false) {
  register_webhook_routes(router_, state_);
  server_.set_payload_max_length(kMaxWebhookBody);
  // Address reuse only: a port shared with another program's socket would split the notices.
  server_.set_socket_options([](socket_t socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server_.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) { return check(request, response); });
  serve_routes(server_, router_);
}

WebhookServer::~WebhookServer() { stop(); }

bool WebhookServer::bind() {
  const std::string& host = state_.config().host;
  const WebhookPortChoice choice = choose_webhook_port(
      state_.settings(), [&](int port) { return server_.bind_to_port(host, port); },
      [&] { return server_.bind_to_any_port(host); });
  if (choice.port <= 0) return false;
  bound_ = true;
  policy_ = AccessPolicy({}, host, choice.port, false);
  state_.set_webhook_address({"http://" + url_host(host) + ":" + std::to_string(choice.port), choice.notice});
  return true;
}

void WebhookServer::start() {
  std::lock_guard lock(thread_mutex_);
  if (!bound_ || thread_.joinable()) return;
  thread_ = std::thread([this] {
    server_.listen_after_bind();
    server_.stop_connections();
    finished_ = true;
  });
}

void WebhookServer::stop() {
  std::lock_guard lock(thread_mutex_);
  if (!thread_.joinable()) return;
  server_.stop_connections();
  stop_listening(server_, finished_);
  thread_.join();
}

httplib::Server::HandlerResponse WebhookServer::check(const httplib::Request& request, httplib::Response& response) {
  using Result = httplib::Server::HandlerResponse;
  if (refuse_foreign_host(policy_, request, response)) return Result::Handled;
  if (request.method != "POST" || !is_webhook_path(raw_path(request.target))) {
    reply_error(response, 404, "Ruta desconocida.");
    return Result::Handled;
  }
  return webhook_gate(request, response);  // the secret is checked by the route
}

}  // namespace quillory::backend

#pragma once
// Webhook notices from other programs on this computer, served on a port of their own
// that is chosen once and kept in the settings, so an address pasted into another system
// keeps working across restarts (the API's port changes at every launch). Only the
// secret notice route is served here, without the launch token.
#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "api/service_state.h"
#include "http/access.h"
#include "http/gated_server.h"
#include "http/router.h"

namespace quillory::backend {

inline constexpr const char* kWebhookPortSetting = "automations.webhookPort";

struct WebhookPortChoice {
  int port = 0;        // 0 when nothing could be bound
  std::string notice;  // set when the kept port was taken and another one is used now
};

// The kept port when `bind` takes it; otherwise a new one, which is kept from then on.
// `bind` tries one port; `bind_any` binds any free port and returns it (<= 0 on failure).
WebhookPortChoice choose_webhook_port(SettingsRepo& settings, const std::function<bool(int)>& bind,
                                      const std::function<int()>& bind_any);

class WebhookServer {
 public:
  explicit WebhookServer(ServiceState& state);
  ~WebhookServer();
  WebhookServer(const WebhookServer&) = delete;
  WebhookServer& operator=(const WebhookServer&) = delete;

  // Binds and publishes the address in the service state; false when no port was free.
  bool bind();
  // Serves on a thread of its own until stop(); nothing happens when bind() failed.
  void start();
  void stop();

 private:
  httplib::Server::HandlerResponse check(const httplib::Request& request, httplib::Response& response);

  ServiceState& state_;
  Router router_;
  GatedServer server_;
  AccessPolicy policy_;
  bool bound_ = false;
  std::mutex thread_mutex_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace quillory::backend

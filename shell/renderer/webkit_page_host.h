#pragma once
// Page windows on WebKitGTK: offscreen 1280×900 views, each in its own ephemeral context
// whose every connection goes through the address-filtering proxy, with no bridge to the
// application. Script runs and captures are posted to the main thread and awaited over
// one-shot channels with a time-out; late answers are dropped.
#include <chrono>
#include <functional>
#include <string>

#include "renderer/address_filter_proxy.h"
#include "renderer/page_host.h"
#include "renderer/page_limits.h"

namespace shell::renderer {

// Decides each navigation a page window is about to perform.
using NavigationCheck = std::function<bool(const std::string& uri)>;

class WebKitPageHost : public PageHost {
 public:
  // `proxy_url` is the filtering proxy every page connection goes through; the views
  // answer its request for a credential with `credential`.
  WebKitPageHost(std::string proxy_url, ProxyCredential credential, NavigationCheck navigation = {},
                 std::chrono::steady_clock::duration bridge_timeout = kBridgeTimeout);

  Outcome<bool> open_page(const std::string& label, const std::string& url, LoadSignalSender loaded) override;
  void show_page(const std::string& label) override;
  Outcome<std::string> eval_in_page(const std::string& label, const std::string& script) override;
  Outcome<std::string> capture_page(const std::string& label) override;
  void destroy_page(const std::string& label) override;

 private:
  std::string proxy_url_;
  ProxyCredential credential_;
  NavigationCheck navigation_;
  std::chrono::steady_clock::duration bridge_timeout_;
};

// Runs `work` on the main thread (the thread running the GLib main loop).
void post_to_main_thread(std::function<void()> work);

}  // namespace shell::renderer

#pragma once
// The small windowing layer the shell is written against: windows with a web view, the
// main-thread event loop, assets served under a custom URI scheme, and a message bridge
// from page scripts to native handlers with replies. Implemented on GTK 3 + WebKitGTK.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::platform {

// Opens the display. Fails with a readable reason when there is none.
bool init(std::string* error);

// Runs the main-thread event loop until quit() is called.
void run();
void quit();

// Queues work for the main thread; callable from any thread.
void post_to_main(std::function<void()> work);

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};
// Answers a request for "<scheme>://<host>/<path>" with the path (no query).
using AssetHandler = std::function<AssetResponse(std::string_view path)>;

// Registers a secure, CORS-enabled scheme whose pages may fetch other origins and
// compile WebAssembly. Call before the first window is created.
void register_scheme(const std::string& scheme, AssetHandler handler);

// A reply to one page message: either a result (JSON text) or an error message.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string message) = 0;
};
// Receives the message as the text the page posted. The reply may be completed later
// and from another thread's posted work, but only on the main thread.
using MessageHandler = std::function<void(std::string message, std::shared_ptr<Reply> reply)>;

struct WindowOptions {
  std::string title;
  int width = 1024;
  int height = 768;
  bool visible = true;
};

class WebWindow {
 public:
  static std::unique_ptr<WebWindow> create(const WindowOptions& options);
  virtual ~WebWindow() = default;

  // Page script run at document start in every frame load, before the page's own.
  virtual void add_start_script(const std::string& source) = 0;
  // Exposes window.webkit.messageHandlers.<name>.postMessage(text) -> Promise.
  virtual void on_message(const std::string& name, MessageHandler handler) = 0;
  virtual void on_closed(std::function<void()> handler) = 0;
  virtual void load(const std::string& url) = 0;
  virtual void close() = 0;
};

}  // namespace shell::platform

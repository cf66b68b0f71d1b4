#pragma once
// The small windowing layer the shell is written against: windows with a web view, the
// main-thread event loop, assets served under a custom URI scheme, a command bridge from
// the page to native handlers with replies, the folder picker and the opener.
// Implemented on GTK 3 + WebKitGTK.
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
// True on the thread that called init().
bool on_main_thread();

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

// A reply to one page message: either a result (JSON text) or an error message. The first
// answer wins; later ones are ignored. Callable from any thread.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string message) = 0;
};
// Receives the message as the text the page posted.
using MessageHandler = std::function<void(std::string message, std::shared_ptr<Reply> reply)>;
// Receives a bridge call's text and the address of the top frame's page when it was sent.
using BridgeHandler = std::function<void(std::string message, std::string page_uri, std::shared_ptr<Reply> reply)>;

struct NavigationRequest {
  std::string uri;
  bool new_window = false;    // target "_blank", window.open and the like
  bool user_gesture = false;  // started by a click or a key
};
enum class NavigationVerdict { allow, refuse };
using NavigationPolicy = std::function<NavigationVerdict(const NavigationRequest&)>;

struct WindowOptions {
  std::string label;
  std::string title;
  int width = 1024;
  int height = 768;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool resizable = true;
  bool visible = true;
};

class WebWindow {
 public:
  static std::unique_ptr<WebWindow> create(const WindowOptions& options);
  virtual ~WebWindow() = default;

  virtual const std::string& label() const = 0;
  // Page script run at document start in the top frame, before the page's own.
  virtual void add_start_script(const std::string& source) = 0;
  // Exposes window.webkit.messageHandlers.<name>.postMessage(text) -> Promise to every
  // frame of the page. Prefer expose_bridge for anything privileged.
  virtual void on_message(const std::string& name, MessageHandler handler) = 0;
  // Defines window.<object_name>.invoke(cmd, args) -> Promise<string> in the top frame
  // only. The handler gets {"cmd": name, "args": {...}} as JSON text; the promise resolves
  // with the result's JSON text or rejects with an Error carrying the message. Frames
  // have no way to reach it: its native end lives in a script world of its own.
  virtual void expose_bridge(const std::string& object_name, BridgeHandler handler) = 0;
  // Decides every navigation and new-window request of the page.
  virtual void set_navigation_policy(NavigationPolicy policy) = 0;
  virtual void on_closed(std::function<void()> handler) = 0;
  virtual void load(const std::string& url) = 0;
  virtual std::string uri() const = 0;
  virtual void close() = 0;
};

// Opens a URI with the desktop's default handler, through the platform API (no shell).
bool open_with_default_handler(const std::string& uri, std::string* error);
// Shows a file selected in the file manager, or its folder when that cannot be done.
bool reveal_in_file_manager(const std::string& path, std::string* error);
// The file-open dialog in folder mode; nothing when cancelled.
std::optional<std::string> pick_folder(const std::string& title);

}  // namespace shell::platform

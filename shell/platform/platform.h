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
  bool focus = true;  // takes the focus when shown
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;  // the window manager's frame and title bar
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool incognito = false;  // the page's storage lasts only as long as the window
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;  // rows of width * 4 bytes, no padding
};

// Physical pixels (logical pixels times the scale factor), as the page is told them.
struct Point {
  int x = 0;
  int y = 0;
};
struct Size {
  int width = 0;
  int height = 0;
};

struct MonitorInfo {
  std::string name;
  Point position;
  Size size;
  double scale_factor = 1;
  Point work_position;  // the part not taken by panels
  Size work_size;
};

// One entry of a menu bar or a pop-up menu.
struct MenuEntry {
  enum class Kind { item, check, separator, submenu };
  Kind kind = Kind::item;
  std::string text{};
  bool enabled = true;
  bool checked = false;
  std::string accelerator{};  // GTK's form ("<Control><Shift>s"), or empty
  std::optional<RgbaImage> icon{};
  std::vector<MenuEntry> children{};  // of a submenu
  std::function<void()> activate{};   // a check entry has already changed its mark
};

// What a window answers about itself.
struct WindowState {
  std::string title;
  Point inner_position;  // the content's top-left corner on the screen
  Size inner_size;
  Point outer_position;  // the frame's
  Size outer_size;
  Point webview_position;  // within the window
  Size webview_size;
  double scale_factor = 1;
  bool visible = false;
  bool focused = false;
  bool enabled = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool decorated = false;
  bool always_on_top = false;
  std::string theme;  // "light" or "dark"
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
  // Called each time a new document replaces the page (what it registered is gone).
  virtual void on_new_document(std::function<void()> handler) = 0;
  virtual void load(const std::string& url) = 0;
  virtual std::string uri() const = 0;
  virtual void close() = 0;

  virtual WindowState state() const = 0;
  // The monitor that holds most of the window; nothing while it is not on any.
  virtual std::optional<MonitorInfo> current_monitor() const = 0;
  // Maximizes or restores (resizable, maximizable windows only).
  virtual void toggle_maximize() = 0;
  // Opens or closes the web view's developer tools.
  virtual void toggle_devtools() = 0;
  // Hands a JSON text to the page's bridge (see expose_bridge), which passes it to the
  // callback it names.
  virtual void send_to_bridge(const std::string& json) = 0;
  // The page's downloads go through the save dialog (the only place they are written);
  // a window that never calls this refuses every download.
  virtual void save_downloads_with_dialog() = 0;
  // A menu bar above the page (its entries are submenus, their shortcuts active in the
  // window); none removes it.
  virtual void set_menu_bar(std::vector<MenuEntry> menus) = 0;
  // A menu at a point of the window's content (logical pixels), or at the pointer.
  virtual void popup_menu(std::vector<MenuEntry> entries, std::optional<Point> at) = 0;
  // One of the web view's editing commands: "Copy", "Cut", "Paste", "SelectAll", "Undo", "Redo".
  virtual void execute_editing_command(const std::string& command) = 0;
};

// The desktop's monitors, its primary one and the one at a point (physical pixels).
std::vector<MonitorInfo> monitors();
std::optional<MonitorInfo> primary_monitor();
std::optional<MonitorInfo> monitor_at(Point point);
// The pointer's position on the screen.
Point cursor_position();

// The web view's engine version.
std::string web_view_version();

// Opens a URI with the desktop's default handler, through the platform API (no shell).
bool open_with_default_handler(const std::string& uri, std::string* error);
// Shows a file selected in the file manager, or its folder when that cannot be done.
bool reveal_in_file_manager(const std::string& path, std::string* error);
// The file-open dialog in folder mode; nothing when cancelled.
std::optional<std::string> pick_folder(const std::string& title);
// A modal error message with one button; returns at once when there is no display.
void show_error_message(const std::string& title, const std::string& detail);

// Decodes an image file's bytes (PNG, JPEG, ICO, ... as the system's loaders read them).
std::optional<RgbaImage> decode_image(std::string_view bytes, std::string* error);

}  // namespace shell::platform

#pragma once
// Named events between the page and the shell. The page listens with a callback of its
// bridge and emits to everyone or to one target; the shell does both from C++. Delivery to
// a page goes through its window's bridge (the hub only says where and what).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace shell::facilities {

// Whom an event is for, or which emitter a listener hears. Any: every target. AnyLabel,
// Window, Webview and WebviewWindow name a label (here a window and its web view share
// it). App: the application itself.
struct EventTarget {
  enum class Kind { any, any_label, app, window, webview, webview_window };
  Kind kind = Kind::any;
  std::string label;

  // From the page's form: a label text, or {"kind": "...", "label": "..."}. Nothing when malformed.
  static std::optional<EventTarget> from_json(const nlohmann::json& value);
  bool matches(const EventTarget& emitted_to) const;
};

// Letters, digits, "-", "/", ":" and "_" only, and not empty.
bool is_valid_event_name(std::string_view name);

class EventHub {
 public:
  // Hands a page listener's message to the callback of the window with that label.
  using Deliver = std::function<void(const std::string& window_label, std::uint32_t callback, nlohmann::json message)>;
  using NativeListener = std::function<void(const nlohmann::json& payload)>;

  explicit EventHub(Deliver deliver);

  // A page listener: the page's callback hears the event when it is emitted to a target
  // the listener's target matches. Returns the event id for unlisten.
  std::uint32_t listen(const std::string& window_label, const std::string& event, EventTarget target,
                       std::uint32_t callback);
  // A listener in the shell, hearing every emission of the event.
  std::uint32_t listen_native(const std::string& event, NativeListener listener);
  // False when no listener of that event has the id.
  bool unlisten(const std::string& event, std::uint32_t id);
  // Forgets a window's page listeners (its page went away).
  void forget_window(const std::string& window_label);

  // To every listener of the event.
  void emit(const std::string& event, const nlohmann::json& payload);
  // To the listeners whose target matches.
  void emit_to(const EventTarget& target, const std::string& event, const nlohmann::json& payload);

 private:
  struct Listener {
    std::string event;
    std::string window_label;  // empty for the shell's own
    EventTarget target;
    std::uint32_t callback = 0;
    NativeListener native;
  };
  void deliver(const std::optional<EventTarget>& emitted_to, const std::string& event, const nlohmann::json& payload);

  Deliver deliver_;
  std::mutex mutex_;
  std::uint32_t next_id_ = 0;
  std::map<std::uint32_t, Listener> listeners_;
};

}  // namespace shell::facilities

#include "facilities/event_hub.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace shell::facilities {
namespace {

using Kind = EventTarget::Kind;

constexpr std::array<std::pair<std::string_view, Kind>, 6> kKinds{{
    {"Any", Kind::any},
    {"AnyLabel", Kind::any_label},
    {"App", Kind::app},
    {"Window", Kind::window},
    {"Webview", Kind::webview},
    {"WebviewWindow", Kind::webview_window},
}};

bool has_label(Kind kind) { return kind != Kind::any && kind != Kind::app; }

}  // namespace

std::optional<EventTarget> EventTarget::from_json(const nlohmann::json& value) {
  if (value.is_null()) return EventTarget{};
  if (value.is_string()) return EventTarget{Kind::any_label, value.get<std::string>()};
  if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string()) return std::nullopt;
  const std::string name = value["kind"].get<std::string>();
  const auto found = std::find_if(kKinds.begin(), kKinds.end(), [&](const auto& entry) { return entry.first == name; });
  if (found == kKinds.end()) return std::nullopt;
  EventTarget target{found->second, {}};
  if (has_label(target.kind)) {
    if (!value.contains("label") || !value["label"].is_string()) return std::nullopt;
    target.label = value["label"].get<std::string>();
  }
  return target;
}

bool EventTarget::matches(const EventTarget& emitted_to) const {
  if (kind == Kind::any || emitted_to.kind == Kind::any) return true;
  if (kind == Kind::app || emitted_to.kind == Kind::app) return kind == emitted_to.kind;
  // A window and its web view carry one label here, so any labelled target names both.
  return label == emitted_to.label;
}

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

EventHub::EventHub(Deliver deliver) : deliver_(std::move(deliver)) {}

std::uint32_t EventHub::listen(const std::string& window_label, const std::string& event, EventTarget target,
                               std::uint32_t callback) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = ++next_id_;
  listeners_[id] = Listener{event, window_label, std::move(target), callback, nullptr};
  return id;
}

std::uint32_t EventHub::listen_native(const std::string& event, NativeListener listener) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = ++next_id_;
  listeners_[id] = Listener{event, {}, EventTarget{}, 0, std::move(listener)};
  return id;
}

bool EventHub::unlisten(const std::string& event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto found = listeners_.find(id);
  if (found == listeners_.end() || found->second.event != event) return false;
  listeners_.erase(found);
  return true;
}

void EventHub::forget_window(const std::string& window_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const auto& entry) { return entry.second.window_label == window_label; });
}

void EventHub::emit(const std::string& event, const nlohmann::json& payload) { deliver(std::nullopt, event, payload); }

void EventHub::emit_to(const EventTarget& target, const std::string& event, const nlohmann::json& payload) {
  deliver(target, event, payload);
}

void EventHub::deliver(const std::optional<EventTarget>& emitted_to, const std::string& event,
                       const nlohmann::json& payload) {
  // Listeners run outside the lock: they may listen or emit in turn.
  std::vector<std::pair<std::uint32_t, Listener>> hearing;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, listener] : listeners_) {
      if (listener.event != event) continue;
      if (emitted_to && !listener.target.matches(*emitted_to)) continue;
      hearing.emplace_back(id, listener);
    }
  }
  for (const auto& [id, listener] : hearing) {
    if (listener.native) {
      listener.native(payload);
    } else if (deliver_) {
      deliver_(listener.window_label, listener.callback, {{"event", event}, {"id", id}, {"payload", payload}});
    }
  }
}

}  // namespace shell::facilities

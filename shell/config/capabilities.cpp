#include "config/capabilities.h"

#include <algorithm>
#include <array>
#include <string>

namespace shell::config {
namespace {

constexpr auto kGrant = std::to_array<FacilityGrant>({
    {"app", "bundle_type"}, {"app", "identifier"}, {"app", "name"}, {"app", "register_listener"},
    {"app", "remove_listener"}, {"app", "supports_multiple_windows"}, {"app", "version"},
    {"app", "framework_version"},

    {"event", "emit"}, {"event", "emit_to"}, {"event", "listen"}, {"event", "unlisten"},

    {"image", "from_bytes"}, {"image", "from_path"}, {"image", "new"}, {"image", "rgba"}, {"image", "size"},

    {"menu", "append"}, {"menu", "create_default"}, {"menu", "get"}, {"menu", "insert"},
    {"menu", "is_checked"}, {"menu", "is_enabled"}, {"menu", "items"}, {"menu", "new"},
    {"menu", "popup"}, {"menu", "prepend"}, {"menu", "remove"}, {"menu", "remove_at"},
    {"menu", "set_accelerator"}, {"menu", "set_as_app_menu"}, {"menu", "set_as_help_menu_for_nsapp"},
    {"menu", "set_as_window_menu"}, {"menu", "set_as_windows_menu_for_nsapp"}, {"menu", "set_checked"},
    {"menu", "set_enabled"}, {"menu", "set_icon"}, {"menu", "set_text"}, {"menu", "text"},

    {"path", "basename"}, {"path", "dirname"}, {"path", "extname"}, {"path", "is_absolute"},
    {"path", "join"}, {"path", "normalize"}, {"path", "resolve"}, {"path", "resolve_directory"},

    {"resources", "close"},

    {"tray", "get_by_id"}, {"tray", "new"}, {"tray", "remove_by_id"}, {"tray", "set_icon"},
    {"tray", "set_icon_as_template"}, {"tray", "set_icon_with_as_template"}, {"tray", "set_menu"},
    {"tray", "set_show_menu_on_left_click"}, {"tray", "set_temp_dir_path"}, {"tray", "set_title"},
    {"tray", "set_tooltip"}, {"tray", "set_visible"},

    {"webview", "get_all_webviews"}, {"webview", "internal_toggle_devtools"},
    {"webview", "webview_position"}, {"webview", "webview_size"},

    {"window", "activity_name"}, {"window", "available_monitors"}, {"window", "current_monitor"},
    {"window", "cursor_position"}, {"window", "get_all_windows"}, {"window", "inner_position"},
    {"window", "inner_size"}, {"window", "internal_toggle_maximize"}, {"window", "is_always_on_top"},
    {"window", "is_closable"}, {"window", "is_decorated"}, {"window", "is_enabled"},
    {"window", "is_focused"}, {"window", "is_fullscreen"}, {"window", "is_maximizable"},
    {"window", "is_maximized"}, {"window", "is_minimizable"}, {"window", "is_minimized"},
    {"window", "is_resizable"}, {"window", "is_visible"}, {"window", "monitor_from_point"},
    {"window", "outer_position"}, {"window", "outer_size"}, {"window", "primary_monitor"},
    {"window", "scale_factor"}, {"window", "scene_identifier"}, {"window", "theme"}, {"window", "title"},

    {"dialog", "open"},

    {"opener", "open_url"}, {"opener", "reveal_item_in_dir"},
});

constexpr auto kOpenerScope = std::to_array<std::string_view>({"mailto:*", "tel:*", "http://*", "https://*"});

constexpr std::string_view kPrefix = "plugin:";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// '*' matches any run of characters; everything else matches itself.
bool glob_matches(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool granted_to(std::string_view window_label, CallOrigin origin) {
  return window_label == kGrantedWindow && origin == CallOrigin::local;
}

}  // namespace

std::span<const FacilityGrant> facility_grant() { return kGrant; }

bool split_facility_command(std::string_view name, std::string_view* facility, std::string_view* command) {
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  const size_t bar = name.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return false;
  *facility = name.substr(0, bar);
  *command = name.substr(bar + 1);
  return command->find('|') == std::string_view::npos;
}

bool is_facility_command_allowed(std::string_view window_label, CallOrigin origin, std::string_view name) {
  if (!granted_to(window_label, origin)) return false;
  std::string_view facility, command;
  if (!split_facility_command(name, &facility, &command)) return false;
  return std::any_of(kGrant.begin(), kGrant.end(), [&](const FacilityGrant& grant) {
    return grant.facility == facility && grant.command == command;
  });
}

bool is_app_command_allowed(std::string_view window_label, CallOrigin origin) {
  return granted_to(window_label, origin);
}

std::string not_allowed_message(std::string_view name) {
  return "comando no permitido: " + std::string(name);
}

std::span<const std::string_view> opener_url_scope() { return kOpenerScope; }

bool opener_scope_allows(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string normalised(url);
  std::transform(normalised.begin(), normalised.begin() + static_cast<std::ptrdiff_t>(colon), normalised.begin(),
                 ascii_lower);
  return std::any_of(kOpenerScope.begin(), kOpenerScope.end(),
                     [&](std::string_view pattern) { return glob_matches(pattern, normalised); });
}

}  // namespace shell::config

#pragma once
// The facility commands ("plugin:<facility>|<command>") that the main window's page may
// call, carried out on the desktop: application and path queries, window and web view
// queries with the two granted toggles, events, images, menus, the folder picker and the
// opener.
// The grant (config/capabilities.h) decides who may call what; granted commands this
// desktop has no equivalent for are refused the same way (left_out_commands).
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/capabilities.h"
#include "facilities/answer.h"
#include "facilities/event_hub.h"
#include "facilities/menus.h"
#include "facilities/path_facility.h"
#include "platform/platform.h"

namespace shell::facilities {

// What the commands reach on the desktop; tests hand in fakes.
struct Desktop {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string framework_version;
  std::function<platform::WebWindow*(std::string_view label)> window;
  std::function<std::vector<std::string>()> window_labels;
  std::function<std::vector<platform::MonitorInfo>()> monitors;
  std::function<std::optional<platform::MonitorInfo>()> primary_monitor;
  std::function<std::optional<platform::MonitorInfo>(platform::Point)> monitor_at;
  std::function<platform::Point()> cursor_position;
  std::function<bool(const std::string& url, std::string* error)> open_url;
  std::function<bool(const std::string& path, std::string* error)> reveal_item_in_dir;
  std::function<std::optional<std::string>(const std::string& title)> pick_folder;
  std::function<std::optional<platform::RgbaImage>(std::string_view bytes, std::string* error)> decode_image;
  std::function<void()> quit;
  paths::BaseFolders folders;
  std::string working_folder;
};

// A granted command left out, and why.
struct LeftOut {
  std::string_view name;
  std::string_view reason;
};
std::span<const LeftOut> left_out_commands();

class Facilities {
 public:
  Facilities(Desktop desktop, EventHub& events);
  Facilities(const Facilities&) = delete;
  Facilities& operator=(const Facilities&) = delete;

  // Runs one command for the page of the window `window_label`; on the main thread, since
  // the folder picker is modal and windows are GTK's.
  Answer run(std::string_view window_label, config::CallOrigin origin, std::string_view name,
             const nlohmann::json& args);
  // The window shows a new document: the old page's listeners and menus go, since its
  // callbacks' numbers start again in the new one.
  void forget_page(const std::string& window_label);

 private:
  Answer run_app(std::string_view command, const nlohmann::json& args);
  Answer run_path(std::string_view command, const nlohmann::json& args);
  Answer run_window(std::string_view caller, std::string_view command, const nlohmann::json& args);
  Answer run_webview(std::string_view caller, std::string_view command, const nlohmann::json& args);
  Answer run_event(std::string_view caller, std::string_view command, const nlohmann::json& args);
  Answer run_image(std::string_view command, const nlohmann::json& args);
  Answer run_resources(std::string_view command, const nlohmann::json& args);
  Answer add_image(platform::RgbaImage image);

  Desktop desktop_;
  EventHub& events_;
  // Images made by the page, by resource id, until it closes them.
  std::map<std::uint32_t, platform::RgbaImage> images_;
  std::uint32_t next_resource_ = 0;
  Menus menus_;
};

}  // namespace shell::facilities

#include "facilities/facilities.h"

#include "facilities/arguments.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace shell::facilities {
namespace {

using nlohmann::json;
using arguments::member;
using arguments::missing;

// An image read from a path is at most this big; from the page the bridge's message limit
// applies first.
constexpr std::uintmax_t kMaxImageFileBytes = 32 * 1024 * 1024;

constexpr std::string_view kNoTray =
    "GTK 3's tray icon (GtkStatusIcon) is deprecated and GNOME and Wayland sessions show it nowhere";

constexpr auto kLeftOut = std::to_array<LeftOut>({
    {"plugin:app|register_listener", "listens to events only a phone's system sends (its back button)"},
    {"plugin:app|remove_listener", "removes those listeners"},
    {"plugin:window|activity_name", "names an Android activity; a desktop window has none"},
    {"plugin:window|scene_identifier", "names an iOS scene; a desktop window has none"},
    {"plugin:menu|set_as_app_menu", "an application-wide menu is macOS's; a GTK window carries its own (set_as_window_menu)"},
    {"plugin:menu|set_as_help_menu_for_nsapp", "macOS's Help menu"},
    {"plugin:menu|set_as_windows_menu_for_nsapp", "macOS's Window menu"},
    // The desktops' other protocol for tray icons (StatusNotifierItem over D-Bus) needs a
    // library the shell does not carry.
    {"plugin:tray|get_by_id", kNoTray},
    {"plugin:tray|new", kNoTray},
    {"plugin:tray|remove_by_id", kNoTray},
    {"plugin:tray|set_icon", kNoTray},
    {"plugin:tray|set_icon_as_template", kNoTray},
    {"plugin:tray|set_icon_with_as_template", kNoTray},
    {"plugin:tray|set_menu", kNoTray},
    {"plugin:tray|set_show_menu_on_left_click", kNoTray},
    {"plugin:tray|set_temp_dir_path", kNoTray},
    {"plugin:tray|set_title", kNoTray},
    {"plugin:tray|set_tooltip", kNoTray},
    {"plugin:tray|set_visible", kNoTray},
});

Answer ok(const json& result) { return answer_ok(result); }
Answer fail(std::string message) { return answer_error(std::move(message)); }

// Bytes sent by the page as a list of numbers from 0 to 255.
std::optional<std::string> byte_list(const json& args, const char* key) {
  const json* value = member(args, key);
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::string bytes;
  bytes.reserve(value->size());
  for (const json& item : *value) {
    const auto byte = arguments::whole_number(item, 255);
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

Answer from_path_result(const paths::TextResult& result) { return result.ok ? ok(result.text) : fail(result.text); }

json point_json(platform::Point point) { return {{"x", point.x}, {"y", point.y}}; }
json size_json(platform::Size size) { return {{"width", size.width}, {"height", size.height}}; }

json monitor_json(const std::optional<platform::MonitorInfo>& monitor) {
  if (!monitor) return nullptr;
  return {{"name", monitor->name},
          {"size", size_json(monitor->size)},
          {"position", point_json(monitor->position)},
          {"workArea", {{"position", point_json(monitor->work_position)}, {"size", size_json(monitor->work_size)}}},
          {"scaleFactor", monitor->scale_factor}};
}

Answer open_dialog(const json& args, const Desktop& desktop) {
  const json* options = member(args, "options");
  if (options == nullptr || !arguments::flag(*options, "directory").value_or(false)) {
    return fail("solo se admite elegir carpetas con plugin:dialog|open");
  }
  const std::string title = arguments::text(*options, "title").value_or("Elegir carpeta");
  const auto folder = desktop.pick_folder(title);
  if (!folder) return ok(nullptr);
  // A multiple selection answers with a list, as the page expects.
  if (arguments::flag(*options, "multiple").value_or(false)) return ok(json::array({*folder}));
  return ok(*folder);
}

Answer open_url(const json& args, const Desktop& desktop) {
  const auto url = arguments::text(args, "url");
  if (!url) return fail("plugin:opener|open_url necesita el texto url");
  if (!config::opener_scope_allows(*url)) return fail("el abridor no permite esta dirección: " + *url);
  std::string error;
  if (!desktop.open_url(*url, &error)) return fail(error);
  return ok(nullptr);
}

Answer reveal(const json& args, const Desktop& desktop) {
  std::vector<std::string> paths;
  if (const auto path = arguments::text(args, "path")) {
    paths.push_back(*path);
  } else if (member(args, "paths") != nullptr) {
    const auto list = arguments::text_list(args, "paths");
    if (!list) return fail("plugin:opener|reveal_item_in_dir necesita rutas de texto");
    paths = *list;
  }
  if (paths.empty()) return fail("plugin:opener|reveal_item_in_dir necesita la ruta path");
  for (const auto& path : paths) {
    std::string error;
    if (!desktop.reveal_item_in_dir(path, &error)) return fail(error);
  }
  return ok(nullptr);
}

}  // namespace

std::span<const LeftOut> left_out_commands() { return kLeftOut; }

Facilities::Facilities(Desktop desktop, EventHub& events)
    : desktop_(std::move(desktop)),
      events_(events),
      menus_({.window = desktop_.window,
              .image = [this](std::uint32_t rid) -> const platform::RgbaImage* {
                const auto found = images_.find(rid);
                return found != images_.end() ? &found->second : nullptr;
              },
              .next_resource = [this] { return ++next_resource_; },
              .quit = desktop_.quit}) {}

Answer Facilities::run(std::string_view window_label, config::CallOrigin origin, std::string_view name,
                       const json& args) {
  const bool left_out = std::any_of(kLeftOut.begin(), kLeftOut.end(), [&](const LeftOut& item) { return item.name == name; });
  if (left_out || !config::is_facility_command_allowed(window_label, origin, name)) {
    return fail(config::not_allowed_message(name));
  }
  std::string_view facility, command;
  config::split_facility_command(name, &facility, &command);
  if (facility == "app") return run_app(command, args);
  if (facility == "path") return run_path(command, args);
  if (facility == "window") return run_window(window_label, command, args);
  if (facility == "webview") return run_webview(window_label, command, args);
  if (facility == "event") return run_event(window_label, command, args);
  if (facility == "image") return run_image(command, args);
  if (facility == "resources") return run_resources(command, args);
  if (facility == "menu") return menus_.run(window_label, command, args);
  if (name == "plugin:dialog|open") return open_dialog(args, desktop_);
  if (name == "plugin:opener|open_url") return open_url(args, desktop_);
  if (name == "plugin:opener|reveal_item_in_dir") return reveal(args, desktop_);
  return fail(config::not_allowed_message(name));
}

void Facilities::forget_page(const std::string& window_label) {
  events_.forget_window(window_label);
  menus_.forget_window(window_label);
}

Answer Facilities::run_app(std::string_view command, const json&) {
  if (command == "name") return ok(desktop_.product_name);
  if (command == "version") return ok(desktop_.version);
  if (command == "identifier") return ok(desktop_.identifier);
  if (command == "framework_version") return ok(desktop_.framework_version);
  // Run from the build, not from an installed package.
  if (command == "bundle_type") return ok(nullptr);
  if (command == "supports_multiple_windows") return ok(true);
  return fail(config::not_allowed_message("plugin:app|" + std::string(command)));
}

Answer Facilities::run_path(std::string_view command, const json& args) {
  if (command == "join" || command == "resolve") {
    const auto parts = arguments::text_list(args, "paths");
    if (!parts) return missing(command, "paths");
    return ok(command == "join" ? paths::join(*parts) : paths::resolve(*parts, desktop_.working_folder));
  }
  if (command == "resolve_directory") {
    const json* directory = member(args, "directory");
    if (directory == nullptr || !directory->is_number_integer()) return missing(command, "directory");
    const auto relative = arguments::text(args, "path");
    return from_path_result(paths::resolve_directory(directory->get<int>(), relative.value_or(""), desktop_.folders));
  }
  const auto path = arguments::text(args, "path");
  if (!path) return missing(command, "path");
  if (command == "normalize") return ok(paths::normalize(*path));
  if (command == "is_absolute") return ok(paths::is_absolute(*path));
  if (command == "dirname") return from_path_result(paths::dirname(*path));
  if (command == "extname") return from_path_result(paths::extname(*path));
  if (command == "basename") return from_path_result(paths::basename(*path, arguments::text(args, "ext").value_or("")));
  return fail(config::not_allowed_message("plugin:path|" + std::string(command)));
}

Answer Facilities::run_window(std::string_view caller, std::string_view command, const json& args) {
  if (command == "get_all_windows") return ok(desktop_.window_labels());
  if (command == "available_monitors") {
    json all = json::array();
    for (const auto& monitor : desktop_.monitors()) all.push_back(monitor_json(monitor));
    return ok(all);
  }
  if (command == "primary_monitor") return ok(monitor_json(desktop_.primary_monitor()));
  if (command == "cursor_position") return ok(point_json(desktop_.cursor_position()));
  if (command == "monitor_from_point") {
    const json* x = member(args, "x");
    const json* y = member(args, "y");
    if (x == nullptr || y == nullptr || !x->is_number() || !y->is_number()) return missing(command, "x, y");
    return ok(monitor_json(desktop_.monitor_at({static_cast<int>(x->get<double>()), static_cast<int>(y->get<double>())})));
  }

  const std::string label = arguments::text(args, "label").value_or(std::string(caller));
  platform::WebWindow* window = desktop_.window(label);
  if (window == nullptr) return fail("no hay ninguna ventana con la etiqueta " + label);
  if (command == "current_monitor") return ok(monitor_json(window->current_monitor()));
  if (command == "internal_toggle_maximize") {
    window->toggle_maximize();
    return ok(nullptr);
  }
  const platform::WindowState state = window->state();
  if (command == "title") return ok(state.title);
  if (command == "inner_size") return ok(size_json(state.inner_size));
  if (command == "outer_size") return ok(size_json(state.outer_size));
  if (command == "inner_position") return ok(point_json(state.inner_position));
  if (command == "outer_position") return ok(point_json(state.outer_position));
  if (command == "scale_factor") return ok(state.scale_factor);
  if (command == "theme") return ok(state.theme);
  const std::pair<std::string_view, bool> flags[] = {
      {"is_always_on_top", state.always_on_top}, {"is_closable", state.closable},
      {"is_decorated", state.decorated},         {"is_enabled", state.enabled},
      {"is_focused", state.focused},             {"is_fullscreen", state.fullscreen},
      {"is_maximizable", state.maximizable},     {"is_maximized", state.maximized},
      {"is_minimizable", state.minimizable},     {"is_minimized", state.minimized},
      {"is_resizable", state.resizable},         {"is_visible", state.visible},
  };
  for (const auto& [flag, value] : flags) {
    if (command == flag) return ok(value);
  }
  return fail(config::not_allowed_message("plugin:window|" + std::string(command)));
}

Answer Facilities::run_webview(std::string_view caller, std::string_view command, const json& args) {
  // Every window here holds one web view with the window's label.
  if (command == "get_all_webviews") {
    json all = json::array();
    for (const auto& label : desktop_.window_labels()) all.push_back({{"label", label}, {"windowLabel", label}});
    return ok(all);
  }
  const std::string label = arguments::text(args, "label").value_or(std::string(caller));
  platform::WebWindow* window = desktop_.window(label);
  if (window == nullptr) return fail("no hay ninguna vista web con la etiqueta " + label);
  if (command == "internal_toggle_devtools") {
    window->toggle_devtools();
    return ok(nullptr);
  }
  const platform::WindowState state = window->state();
  if (command == "webview_position") return ok(point_json(state.webview_position));
  if (command == "webview_size") return ok(size_json(state.webview_size));
  return fail(config::not_allowed_message("plugin:webview|" + std::string(command)));
}

Answer Facilities::run_event(std::string_view caller, std::string_view command, const json& args) {
  const auto event = arguments::text(args, "event");
  if (!event || !is_valid_event_name(*event)) {
    return fail("nombre de evento no válido: solo letras, números, \"-\", \"/\", \":\" y \"_\"");
  }
  const json* target_json = member(args, "target");
  const auto target = EventTarget::from_json(target_json != nullptr ? *target_json : json());
  if (!target) return missing(command, "target");
  if (command == "listen") {
    const auto callback = arguments::number(args, "handler");
    if (!callback) return missing(command, "handler");
    return ok(events_.listen(std::string(caller), *event, *target, *callback));
  }
  if (command == "unlisten") {
    const auto id = arguments::number(args, "eventId");
    if (!id) return missing(command, "eventId");
    events_.unlisten(*event, *id);
    return ok(nullptr);
  }
  const json* payload = member(args, "payload");
  if (command == "emit") {
    events_.emit(*event, payload != nullptr ? *payload : json());
    return ok(nullptr);
  }
  if (command == "emit_to") {
    events_.emit_to(*target, *event, payload != nullptr ? *payload : json());
    return ok(nullptr);
  }
  return fail(config::not_allowed_message("plugin:event|" + std::string(command)));
}

Answer Facilities::add_image(platform::RgbaImage image) {
  const std::uint32_t rid = ++next_resource_;  // one numbering for images and menus
  images_[rid] = std::move(image);
  return ok(rid);
}

Answer Facilities::run_image(std::string_view command, const json& args) {
  if (command == "new") {
    const auto rgba = byte_list(args, "rgba");
    const auto width = arguments::number(args, "width");
    const auto height = arguments::number(args, "height");
    if (!rgba || !width || !height) return missing(command, "rgba, width, height");
    if (rgba->size() != std::uint64_t{*width} * *height * 4) {
      return fail("los bytes RGBA no son ancho × alto × 4: " + std::to_string(rgba->size()));
    }
    return add_image({static_cast<int>(*width), static_cast<int>(*height), {rgba->begin(), rgba->end()}});
  }
  if (command == "from_bytes" || command == "from_path") {
    std::string bytes;
    if (command == "from_bytes") {
      const auto list = byte_list(args, "bytes");
      if (!list) return missing(command, "bytes");
      bytes = *list;
    } else {
      const auto path = arguments::text(args, "path");
      if (!path) return missing(command, "path");
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(*path, error);
      if (error) return fail("no se pudo leer la imagen " + *path + ": " + error.message());
      if (size > kMaxImageFileBytes) return fail("la imagen es demasiado grande: " + *path);
      std::ifstream file(*path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(file), {});
      if (!file.good() && !file.eof()) return fail("no se pudo leer la imagen " + *path);
    }
    std::string error;
    auto image = desktop_.decode_image(bytes, &error);
    if (!image) return fail("no es una imagen que se pueda leer: " + error);
    return add_image(std::move(*image));
  }
  const auto rid = arguments::number(args, "rid");
  const auto found = rid ? images_.find(*rid) : images_.end();
  if (found == images_.end()) return fail("no hay ninguna imagen con ese identificador");
  if (command == "rgba") return ok(found->second.rgba);
  if (command == "size") return ok(size_json({found->second.width, found->second.height}));
  return fail(config::not_allowed_message("plugin:image|" + std::string(command)));
}

Answer Facilities::run_resources(std::string_view command, const json& args) {
  if (command != "close") return fail(config::not_allowed_message("plugin:resources|" + std::string(command)));
  const auto rid = arguments::number(args, "rid");
  if (!rid) return missing(command, "rid");
  // Closing what is already closed is no error.
  if (images_.erase(*rid) == 0) menus_.close(*rid);
  return ok(nullptr);
}

}  // namespace shell::facilities

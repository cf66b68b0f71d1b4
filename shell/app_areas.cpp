#include "app_areas.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include "config/capabilities.h"
#include "facilities/facilities.h"
#include "log.h"
#include "opener.h"
#include "renderer/render_service.h"
#include "sidecar_manager.h"
#include "updater/updater.h"

namespace shell {
namespace {

updater::UpdaterSettings updater_settings_from(const config::AppContext& context) {
  updater::UpdaterSettings settings;
  settings.endpoints = context.updater.endpoints;
  settings.pubkey = context.updater.pubkey;
  settings.require_signed_version = context.updater.require_signed_version;
  settings.install_mode = context.updater.windows_install_mode;
  settings.current_version = context.version;
  return settings;
}

// The updater's host is complete once the configuration exists, in the set-up step;
// update commands that come earlier are told so.
struct UpdaterArea {
  std::shared_ptr<updater::UpdaterHost> host = std::make_shared<updater::UpdaterHost>();
  std::atomic<bool> ready{false};
};

void run_update_command(const std::shared_ptr<UpdaterArea>& area, CommandCall call,
                        updater::TextResult (*command)(const updater::UpdaterHost&), bool blocking) {
  if (!area->ready.load()) {
    call.reply->reject("command " + call.name + " is not ready yet");
    return;
  }
  auto answer = [area, command, reply = call.reply] {
    const updater::TextResult result = command(*area->host);
    if (result.ok) {
      reply->resolve(result.text);
    } else {
      reply->reject(result.text);
    }
  };
  // Checks and installs wait on the network: they answer from a worker.
  if (blocking) {
    std::thread(std::move(answer)).detach();
  } else {
    answer();
  }
}

void add_updater(AppBuilder& builder) {
  auto area = std::make_shared<UpdaterArea>();
  auto updates = std::make_shared<updater::Updates>();
  builder.state.manage(updates);
  area->host->updates = updates;
  std::weak_ptr<SidecarManager> sidecar = builder.state.find<SidecarManager>();
  area->host->stop_backend = [sidecar] {
    if (auto running = sidecar.lock()) running->stop();
  };
  area->host->restart_application = [] {
    if (App* app = app_handle()) app->exit(true);
  };
  area->host->log_error = [](std::string_view line) { log_error(line); };

  builder.commands.add("update_status",
                       [area](CommandCall call) { run_update_command(area, std::move(call), updater::update_status, false); });
  builder.commands.add("update_check",
                       [area](CommandCall call) { run_update_command(area, std::move(call), updater::update_check, true); });
  builder.commands.add("update_install_and_restart", [area](CommandCall call) {
    run_update_command(area, std::move(call), updater::update_install_and_restart, true);
  });
  builder.setup_steps.emplace_back([area](App& app) {
    area->host->settings = updater_settings_from(app.config());
    area->ready.store(true);
    updater::start_update_check_thread(area->host);
  });
}

config::CallOrigin origin_kind(const CallOrigin& origin) {
  return is_local_app_page(origin.page_uri) ? config::CallOrigin::local : config::CallOrigin::remote;
}

facilities::Desktop desktop_for(App& app) {
  const config::AppContext& context = app.config();
  facilities::Desktop desktop;
  desktop.product_name = context.product_name;
  desktop.version = context.version;
  desktop.identifier = context.identifier;
  desktop.framework_version = platform::web_view_version();
  desktop.window = [&app](std::string_view label) { return app.window(label); };
  desktop.window_labels = [&app] { return app.window_labels(); };
  desktop.monitors = platform::monitors;
  desktop.primary_monitor = platform::primary_monitor;
  desktop.monitor_at = platform::monitor_at;
  desktop.cursor_position = platform::cursor_position;
  desktop.open_url = open_url;
  desktop.reveal_item_in_dir = reveal_item_in_dir;
  desktop.pick_folder = platform::pick_folder;
  desktop.decode_image = platform::decode_image;
  desktop.quit = [&app] { app.exit(); };
  desktop.folders = facilities::paths::desktop_folders(context.identifier);
  std::error_code ignored;
  desktop.working_folder = std::filesystem::current_path(ignored).string();
  return desktop;
}

// The main window's grant decides who calls the application's commands, and the
// facility commands ("plugin:…") the page may use run on the desktop once the main
// window exists.
void add_facility_commands(AppBuilder& builder) {
  // Events reach a page through its window's bridge, on the main thread.
  auto events = std::make_shared<facilities::EventHub>(
      [](const std::string& label, std::uint32_t callback, nlohmann::json message) {
        platform::post_to_main([label, callback, message = std::move(message)] {
          App* app = app_handle();
          platform::WebWindow* window = app != nullptr ? app->window(label) : nullptr;
          if (window != nullptr) window->send_to_bridge(nlohmann::json{{"callback", callback}, {"payload", message}}.dump());
        });
      });
  builder.state.manage(events);
  auto running = std::make_shared<std::unique_ptr<facilities::Facilities>>();
  builder.setup_steps.emplace_back([running, events](App& app) {
    *running = std::make_unique<facilities::Facilities>(desktop_for(app), *events);
    for (const std::string& label : app.window_labels()) {
      app.window(label)->on_new_document([running, label] { (*running)->forget_page(label); });
    }
  });

  builder.commands.set_grant_check([](const CallOrigin& origin, std::string_view command) {
    if (command.starts_with("plugin:")) {
      return config::is_facility_command_allowed(origin.window_label, origin_kind(origin), command);
    }
    return config::is_app_command_allowed(origin.window_label, origin_kind(origin));
  });
  builder.commands.add_prefix("plugin:", [running](CommandCall call) {
    if (!*running) {
      call.reply->reject("command " + call.name + " is not ready yet");
      return;
    }
    facilities::Answer answer;
    try {
      answer = (*running)->run(call.origin.window_label, origin_kind(call.origin), call.name, call.args);
    } catch (const std::exception& failure) {
      // A page's odd arguments fail the call, never the shell.
      answer = facilities::answer_error(call.name + ": " + failure.what());
    }
    if (answer.ok) {
      call.reply->resolve(answer.text);
    } else {
      call.reply->reject(answer.text);
    }
  });
}

std::optional<RendererInfo> start_page_reader(std::string* error) {
  auto started = renderer::start_renderer();
  if (!started.ok()) {
    *error = started.error();
    return std::nullopt;
  }
  return RendererInfo{started.value().url, started.value().token};
}

}  // namespace

RunOptions application_options() {
  RunOptions options;
  options.assets = config::embedded_assets();
  options.start_renderer = start_page_reader;
  options.extensions.emplace_back(add_facility_commands);
  options.extensions.emplace_back(add_updater);
  options.extensions.emplace_back([](AppBuilder& builder) {
    builder.setup_steps.emplace_back([](App&) { renderer::mark_app_ready(); });
  });
  return options;
}

}  // namespace shell

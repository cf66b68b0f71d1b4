#include "app.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "config/capabilities.h"
#include "core_commands.h"
#include "log.h"
#include "opener.h"
#include "platform/web_view_rendering.h"
#include "sidecar_manager.h"

namespace shell {
namespace {

constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;
constexpr const char* kAppScheme = "quillory";

// APP_HANDLE: written once by the set-up step, read without waiting by other threads.
std::atomic<App*> app_cell{nullptr};

void fatal(std::string_view message) { log_error("fatal: " + std::string(message)); }

enum class RunEvent { exit };

void handle_run_event(RunEvent event, SidecarManager& sidecar) {
  if (event != RunEvent::exit) return;
  log_info("Evento de salida recibido. Limpiando procesos...");
  sidecar.stop();
}

void setup_hook(App& app, const std::vector<std::function<void(App&)>>& steps) {
  App* expected = nullptr;
  app_cell.compare_exchange_strong(expected, &app);
  for (const auto& step : steps) step(app);
}

struct ConfigJob {
  config::AssetTable assets;
  std::optional<config::AppContext> context;
};

void* context_builder_entry(void* data) {
  pthread_setname_np(pthread_self(), "gen-config-init");
  auto* job = static_cast<ConfigJob*>(data);
  try {
    job->context = config::build_app_context(job->assets);
  } catch (const std::exception& failure) {
    // Ends at once, as a failing build of the configuration does: no clean-up runs.
    log_error(std::string("the generated configuration failed while it was being created: ") + failure.what());
    std::_Exit(kFatalStartupExitCode);
  }
  return nullptr;
}

// Builds the configuration on a worker with an 8 MiB stack and waits for it.
std::optional<config::AppContext> build_configuration(config::AssetTable assets) {
  ConfigJob job{assets, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigThreadStack);
  pthread_t worker;
  const int created = pthread_create(&worker, &attributes, context_builder_entry, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    fatal(std::string("cannot create the configuration thread with an 8 MiB stack: ") + std::strerror(created));
    return std::nullopt;
  }
  pthread_join(worker, nullptr);
  return std::move(job.context);
}

platform::AssetResponse serve_embedded(config::AssetTable assets, std::string_view path) {
  auto served = config::serve_asset(assets, path);
  if (!served) return {404, "text/plain", "not found", {}};
  return {200, std::move(served->content_type), std::move(served->body), {}};
}

std::unique_ptr<platform::WebWindow> make_window(const config::WindowConfig& window) {
  return platform::WebWindow::create({.label = window.label,
                                      .title = window.title,
                                      .width = window.width,
                                      .height = window.height,
                                      .min_width = window.min_width,
                                      .min_height = window.min_height,
                                      .resizable = window.resizable,
                                      .visible = window.visible,
                                      .focus = window.focus,
                                      .maximizable = window.maximizable,
                                      .minimizable = window.minimizable,
                                      .closable = window.closable,
                                      .decorations = window.decorations,
                                      .fullscreen = window.fullscreen,
                                      .maximized = window.maximized,
                                      .transparent = window.transparent,
                                      .always_on_top = window.always_on_top,
                                      .incognito = window.incognito});
}

// Only returns when the new start failed: the user is told, since the window is gone.
int restart_executable(App& app) {
  char* const argv[] = {const_cast<char*>("quillory"), nullptr};
  execv("/proc/self/exe", argv);
  const std::string reason = std::strerror(errno);
  log_error("No se pudo reiniciar Quillory: " + reason);
  app.close_windows();
  platform::show_error_message(kRestartFailedTitle,
                               "Se instaló la versión nueva, pero Quillory no pudo volver a abrirse (" + reason +
                                   "). Ábrelo de nuevo.");
  return kRestartFailedExitCode;
}

}  // namespace

App::App(SharedState& state, CommandDispatcher& commands, config::AppContext config)
    : state_(state), commands_(commands), config_(std::move(config)) {}

platform::WebWindow* App::window(std::string_view label) {
  for (auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

std::vector<std::string> App::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& window : windows_) labels.push_back(window->label());
  return labels;
}

void App::add_window(std::unique_ptr<platform::WebWindow> window) { windows_.push_back(std::move(window)); }

void App::close_windows() {
  for (auto& window : windows_) {
    window->on_closed(nullptr);
    window->close();
  }
}

void App::exit(bool restart) {
  platform::post_to_main([this, restart] {
    restart_ = restart_ || restart;
    platform::quit();
  });
}

App* app_handle() { return app_cell.load(std::memory_order_acquire); }

platform::NavigationVerdict main_window_navigation(const platform::NavigationRequest& request,
                                                   const std::function<void(const std::string&)>& hand_to_opener) {
  const std::string_view uri = request.uri;
  const bool own_content = is_local_app_page(uri) || uri == "about:blank" || uri == "about:srcdoc" ||
                           uri.starts_with(std::string("blob:") + std::string(kAppOrigin) + "/");
  if (own_content && !request.new_window) return platform::NavigationVerdict::allow;
  if (request.user_gesture && config::opener_scope_allows(uri)) hand_to_opener(request.uri);
  return platform::NavigationVerdict::refuse;
}

int run_until_exit(RunOptions options) {
  // How web views render here is known by the time the first window opens.
  platform::start_rendering_probe();

  // 1. The page reader, when there is one.
  std::optional<RendererInfo> renderer;
  if (options.start_renderer) {
    std::string error;
    renderer = options.start_renderer(&error);
    if (!renderer) log_error("Renderizador local no disponible: " + error);
  }

  // 2. The backend; without it there is no application.
  std::string error;
  SidecarOptions sidecar_options;
  sidecar_options.renderer = renderer;
  std::shared_ptr<SidecarManager> sidecar = SidecarManager::start(sidecar_options, &error);
  if (!sidecar) {
    fatal("Fallo crítico al iniciar el sidecar Go. ¿Ejecutaste scripts/build-sidecar.sh?: " + quoted_text(error));
    return kFatalStartupExitCode;
  }
  // 3. One reference for the exit event; the state holds the other. The state lives on
  // with the process, so leaving here for any reason stops the backend as releasing the
  // last reference would.
  const std::shared_ptr<SidecarManager> exit_reference = sidecar;
  struct StopOnLeave {
    SidecarManager& sidecar;
    ~StopOnLeave() { sidecar.stop(); }
  } stop_on_leave{*exit_reference};

  // 4-6. Shared state, commands and the areas' additions.
  // Both live as long as the process: the running application refers to them.
  SharedState& state = *new SharedState;
  CommandDispatcher& commands = *new CommandDispatcher;
  AppBuilder builder{state, commands, {}, {}};
  state.manage(sidecar);
  sidecar.reset();
  add_core_commands(commands);
  for (const auto& extend : options.extensions) extend(builder);

  // 7. The configuration, on its own worker.
  std::optional<config::AppContext> context = build_configuration(options.assets);
  if (!context) return kFatalStartupExitCode;

  // 8. The application: display and the asset scheme.
  std::string display_error;
  if (!platform::init(&display_error)) {
    fatal("building the application failed: " + display_error);
    return kFatalStartupExitCode;
  }
  auto app = std::make_unique<App>(state, commands, std::move(*context));
  const config::AssetTable assets = app->config().assets;
  platform::register_scheme(kAppScheme, [assets](std::string_view path) { return serve_embedded(assets, path); });

  // 9. The loop: windows first, then the set-up step.
  for (const config::WindowConfig& window_config : app->config().windows) {
    if (!window_config.create) continue;
    auto window = make_window(window_config);
    platform::WebWindow* raw = window.get();
    for (const auto& script : builder.main_window_scripts) raw->add_start_script(script);
    raw->set_navigation_policy([](const platform::NavigationRequest& request) {
      return main_window_navigation(request, [](const std::string& url) {
        std::string why;
        if (!open_url(url, &why)) log_error("cannot open " + url + ": " + why);
      });
    });
    raw->expose_bridge(kBridgeObject, [&state, &commands, raw](std::string message, std::string page,
                                                               std::shared_ptr<platform::Reply> reply) {
      commands.handle_message(message, CallOrigin{raw->label(), std::move(page)}, state, std::move(reply));
    });
    raw->save_downloads_with_dialog();
    raw->on_closed([] { platform::quit(); });
    raw->load(std::string(kAppOrigin) + "/" + window_config.url);
    app->add_window(std::move(window));
  }
  App* running = app.release();  // lives as long as the process: APP_HANDLE points at it
  platform::post_to_main([running, steps = builder.setup_steps] { setup_hook(*running, steps); });
  platform::run();

  handle_run_event(RunEvent::exit, *exit_reference);
  if (running->restart_requested()) return restart_executable(*running);
  return 0;
}

void run(RunOptions options) {
  const int code = run_until_exit(std::move(options));
  // The page reader's and the updater's threads still run: end without static
  // destructors pulling shared state from under them.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace shell

#pragma once
// The shell's spine: starts the page reader and the backend before any window, assembles
// the application (shared state, commands, configuration), runs the window event loop
// and stops the backend when the loop ends.
//
// The page reaches the commands through window.quilloryNative.invoke(cmd, args), which
// returns a Promise of the result's JSON text, or rejects with an Error whose message is
// the command's failure. Only the top frame of window "main" showing quillory://app has
// that object.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "dispatcher.h"
#include "platform/platform.h"
#include "renderer_info.h"
#include "shared_state.h"

namespace shell {

inline constexpr const char* kBridgeObject = "quilloryNative";
inline constexpr int kFatalStartupExitCode = 101;
// The application was asked to start again (after an install) and could not.
inline constexpr int kRestartFailedExitCode = 1;
inline constexpr const char* kRestartFailedTitle = "No se pudo reiniciar Quillory";

class App {
 public:
  App(SharedState& state, CommandDispatcher& commands, config::AppContext config);
  SharedState& state() { return state_; }
  const CommandDispatcher& commands() const { return commands_; }
  const config::AppContext& config() const { return config_; }
  // The window with that label, or null. Main thread only.
  platform::WebWindow* window(std::string_view label);
  std::vector<std::string> window_labels() const;
  void add_window(std::unique_ptr<platform::WebWindow> window);
  // Closes every window without ending the loop through them.
  void close_windows();
  // Ends the event loop; with restart, the executable is started again afterwards.
  void exit(bool restart = false);
  bool restart_requested() const { return restart_; }

 private:
  SharedState& state_;
  CommandDispatcher& commands_;
  config::AppContext config_;
  std::vector<std::unique_ptr<platform::WebWindow>> windows_;
  bool restart_ = false;
};

// What the shell's areas add while the application is assembled.
struct AppBuilder {
  SharedState& state;
  CommandDispatcher& commands;
  std::vector<std::string> main_window_scripts;          // run at document start in main's top frame
  std::vector<std::function<void(App&)>> setup_steps;    // run once the main window exists
};

struct RunOptions {
  // The embedded web build, handed to the configuration.
  config::AssetTable assets;
  // Starts the page reader; nothing (with the reason) when it cannot.
  std::function<std::optional<RendererInfo>(std::string* error)> start_renderer;
  std::vector<std::function<void(AppBuilder&)>> extensions;
};

// Never returns: the process ends with the loop (0), a fatal start-up error (101) or a
// failed restart after an install (1).
[[noreturn]] void run(RunOptions options);
int run_until_exit(RunOptions options);

// The running application once its set-up step has run, else null. Never emptied.
App* app_handle();

// What the main window may navigate to: the application's own pages in place. Every
// other address is refused, and handed to the opener when the user asked for it (a click
// or a key) and it is a mailto:, tel:, http:// or https:// address.
platform::NavigationVerdict main_window_navigation(const platform::NavigationRequest& request,
                                                   const std::function<void(const std::string&)>& hand_to_opener);

}  // namespace shell

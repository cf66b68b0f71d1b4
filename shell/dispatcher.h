#pragma once
// Routes the page's command calls to named handlers. Other areas register their own
// commands; a grant check decides, before anything runs, who may call what.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "shared_state.h"

namespace shell {

// Who sent a call: the window's label and the address of its top frame's page. Only a
// window's top frame can reach the bridge at all.
struct CallOrigin {
  std::string window_label;
  std::string page_uri;
};

struct CommandCall {
  std::string name;
  nlohmann::json args;  // always an object
  CallOrigin origin;
  SharedState* state = nullptr;
  // Answer once, now or later and from any thread: a result as JSON text or an error message.
  std::shared_ptr<platform::Reply> reply;
};
using CommandHandler = std::function<void(CommandCall call)>;
using GrantCheck = std::function<bool(const CallOrigin& origin, std::string_view command)>;

inline constexpr std::string_view kAppOrigin = "quillory://app";

// True for the application's own pages served from the embedded assets.
bool is_local_app_page(std::string_view page_uri);
// The default grant: window "main" showing the application's own page.
bool main_window_local_content(const CallOrigin& origin, std::string_view command);

class CommandDispatcher {
 public:
  CommandDispatcher();
  // Adds or replaces the handler of a command name (matched exactly).
  void add(std::string name, CommandHandler handler);
  // Handles every name that starts with the prefix and has no handler of its own.
  void add_prefix(std::string prefix, CommandHandler handler);
  void set_grant_check(GrantCheck check);

  // Runs the named command: false when no command has that name (the call is then left
  // unanswered for the caller to fail). Refused calls are answered with an error.
  bool invoke(CommandCall call) const;

  // One bridge message: {"cmd": name, "args": {...}}. Every message gets an answer.
  void handle_message(std::string_view message, CallOrigin origin, SharedState& state,
                      std::shared_ptr<platform::Reply> reply) const;

 private:
  const CommandHandler* find(std::string_view name) const;

  std::map<std::string, CommandHandler, std::less<>> handlers_;
  std::vector<std::pair<std::string, CommandHandler>> prefix_handlers_;
  GrantCheck grant_check_;
};

// The texts of the dispatcher's own errors.
std::string command_not_found_message(std::string_view command);
std::string command_not_allowed_message(std::string_view command);
std::string missing_argument_message(std::string_view command, std::string_view key);
std::string not_registered_message(std::string_view command, std::string_view key);

}  // namespace shell

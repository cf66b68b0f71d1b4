#include "dispatcher.h"

#include <utility>

namespace shell {
namespace {

// Bridge messages are small; anything larger is not a command call.
constexpr std::size_t kMaxMessageBytes = 1 << 20;

}  // namespace

bool is_local_app_page(std::string_view page_uri) {
  if (!page_uri.starts_with(kAppOrigin)) return false;
  const std::string_view rest = page_uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool main_window_local_content(const CallOrigin& origin, std::string_view) {
  return origin.window_label == "main" && is_local_app_page(origin.page_uri);
}

std::string command_not_found_message(std::string_view command) {
  return "command " + std::string(command) + " not found";
}
std::string command_not_allowed_message(std::string_view command) {
  return "command " + std::string(command) + " is not allowed for this window or page";
}
std::string missing_argument_message(std::string_view command, std::string_view key) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: missing required key or not a string";
}
std::string not_registered_message(std::string_view command, std::string_view key) {
  return "state `" + std::string(key) + "` of command `" + std::string(command) + "` has not been registered";
}

CommandDispatcher::CommandDispatcher() : grant_check_(main_window_local_content) {}

void CommandDispatcher::add(std::string name, CommandHandler handler) { handlers_[std::move(name)] = std::move(handler); }

void CommandDispatcher::add_prefix(std::string prefix, CommandHandler handler) {
  prefix_handlers_.emplace_back(std::move(prefix), std::move(handler));
}

const CommandHandler* CommandDispatcher::find(std::string_view name) const {
  if (const auto found = handlers_.find(name); found != handlers_.end()) return &found->second;
  for (const auto& [prefix, handler] : prefix_handlers_) {
    if (name.starts_with(prefix)) return &handler;
  }
  return nullptr;
}

void CommandDispatcher::set_grant_check(GrantCheck check) { grant_check_ = std::move(check); }

bool CommandDispatcher::invoke(CommandCall call) const {
  const CommandHandler* handler = find(call.name);
  if (handler == nullptr) return false;
  if (!grant_check_ || !grant_check_(call.origin, call.name)) {
    call.reply->reject(command_not_allowed_message(call.name));
    return true;
  }
  (*handler)(std::move(call));
  return true;
}

void CommandDispatcher::handle_message(std::string_view message, CallOrigin origin, SharedState& state,
                                       std::shared_ptr<platform::Reply> reply) const {
  if (message.size() > kMaxMessageBytes) {
    reply->reject("command message too large");
    return;
  }
  const nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    reply->reject("malformed command message");
    return;
  }
  CommandCall call{parsed["cmd"].get<std::string>(), nlohmann::json::object(), std::move(origin), &state, reply};
  if (parsed.contains("args") && !parsed["args"].is_null()) {
    if (!parsed["args"].is_object()) {
      reply->reject("invalid args for command " + call.name + ": expected an object");
      return;
    }
    call.args = parsed["args"];
  }
  const std::string name = call.name;
  if (!invoke(std::move(call))) reply->reject(command_not_found_message(name));
}

}  // namespace shell

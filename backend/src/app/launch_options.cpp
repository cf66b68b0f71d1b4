#include "app/launch_options.h"

#include <charconv>

namespace quillory::backend {
namespace {

std::optional<int> parse_int(const std::string& text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

ParsedLaunch failure(std::string error) { return ParsedLaunch{std::nullopt, std::move(error)}; }

}  // namespace

ParsedLaunch parse_launch(const std::vector<std::string>& arguments, const EnvironmentLookup& environment) {
  LaunchOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    const bool takes_value = arg == "--host" || arg == "--port" || arg == "--parent-pid" || arg == "--renderer-url";
    if (takes_value && i + 1 >= arguments.size()) return failure(arg + " needs a value");
    if (arg == "--host") {
      options.host = arguments[++i];
      if (options.host != "127.0.0.1" && options.host != "::1" && options.host != "localhost") {
        return failure("--host must be a loopback address");
      }
    } else if (arg == "--port") {
      const auto port = parse_int(arguments[++i], 0, 65535);
      if (!port) return failure("invalid --port " + arguments[i]);
      options.port = *port;
    } else if (arg == "--parent-pid") {
      const auto pid = parse_int(arguments[++i], 1, 1 << 30);
      if (!pid) return failure("invalid --parent-pid " + arguments[i]);
      options.parent_pid = *pid;
    } else if (arg == "--renderer-url") {
      options.renderer_url = arguments[++i];
    } else if (arg == "--watch-stdin") {
      options.watch_stdin = true;
    } else if (arg == "--dev") {
      options.dev = true;
    } else if (arg == "--token" || arg.rfind("--token=", 0) == 0) {
      // A token on the command line is visible to every local user.
      return failure(std::string("--token is not accepted: pass the token in ") + kTokenVariable);
    } else {
      return failure("unknown argument " + arg);
    }
  }
  options.token = environment(kTokenVariable).value_or("");
  if (options.token.empty() && !options.dev) {
    return failure(std::string(kTokenVariable) + " is not set (use --dev to run without a token)");
  }
  if (!options.renderer_url.empty()) options.renderer_token = environment(kRendererTokenVariable).value_or("");
  return ParsedLaunch{std::move(options), {}};
}

}  // namespace quillory::backend

#pragma once
// Command line and environment of core-engine.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillory::backend {

inline constexpr const char* kTokenVariable = "QUILLORY_BACKEND_TOKEN";
inline constexpr const char* kRendererTokenVariable = "QUILLORY_RENDERER_TOKEN";

struct LaunchOptions {
  std::string host = "127.0.0.1";
  int port = 8089;
  std::string token;  // from the environment, never from the command line
  std::optional<int> parent_pid;
  bool watch_stdin = false;
  bool dev = false;  // allows starting without a token and the local dev server's origin
  std::string renderer_url;
  std::string renderer_token;
};

struct ParsedLaunch {
  std::optional<LaunchOptions> options;
  std::string error;  // set when options is empty
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;

ParsedLaunch parse_launch(const std::vector<std::string>& arguments, const EnvironmentLookup& environment);

}  // namespace quillory::backend

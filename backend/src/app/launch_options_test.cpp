#include "app/launch_options.h"

#include <gtest/gtest.h>

#include <map>

namespace quillory::backend {
namespace {

ParsedLaunch parse(std::vector<std::string> args, std::map<std::string, std::string> env) {
  return parse_launch(args, [env](const char* name) -> std::optional<std::string> {
    const auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  });
}

TEST(LaunchOptions, ReadsTheShellsArgumentsAndTokensFromTheEnvironment) {
  const auto parsed = parse({"--renderer-url", "http://127.0.0.1:4000", "--host", "127.0.0.1", "--port", "9001",
                             "--parent-pid", "42", "--watch-stdin"},
                            {{"QUILLORY_BACKEND_TOKEN", "tok"}, {"QUILLORY_RENDERER_TOKEN", "rtok"}});
  ASSERT_TRUE(parsed.options) << parsed.error;
  EXPECT_EQ(parsed.options->port, 9001);
  EXPECT_EQ(parsed.options->token, "tok");
  EXPECT_EQ(parsed.options->parent_pid, 42);
  EXPECT_TRUE(parsed.options->watch_stdin);
  EXPECT_EQ(parsed.options->renderer_url, "http://127.0.0.1:4000");
  EXPECT_EQ(parsed.options->renderer_token, "rtok");
  EXPECT_FALSE(parsed.options->dev);
}

TEST(LaunchOptions, RefusesBadLaunches) {
  const std::map<std::string, std::string> token = {{"QUILLORY_BACKEND_TOKEN", "tok"}};
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  };
  const std::vector<Case> cases = {
      {{}, {}},                                   // no token and no --dev
      {{"--token", "secret"}, token},             // tokens never on the command line
      {{"--token=secret"}, token},
      {{"--port", "70000"}, token},
      {{"--port", "12x"}, token},
      {{"--port"}, token},
      {{"--host", "0.0.0.0"}, token},             // loopback only
      {{"--parent-pid", "-3"}, token},
      {{"--verbose"}, token},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(c.args, c.env);
    EXPECT_FALSE(parsed.options) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_FALSE(parsed.error.empty());
  }
  const auto dev = parse({"--dev"}, {});
  ASSERT_TRUE(dev.options);
  EXPECT_TRUE(dev.options->token.empty());
}

}  // namespace
}  // namespace quillory::backend

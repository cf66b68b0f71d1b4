#include "dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core_commands.h"

namespace shell {
namespace {

class RecordingReply final : public platform::Reply {
 public:
  void resolve(std::string json) override { settle("ok " + std::move(json)); }
  void reject(std::string message) override { settle("error " + std::move(message)); }
  std::string wait() {
    std::unique_lock lock(mutex_);
    settled_.wait_for(lock, std::chrono::seconds(5), [&] { return !answer_.empty(); });
    return answer_;
  }

 private:
  void settle(std::string answer) {
    std::lock_guard lock(mutex_);
    if (answer_.empty()) answer_ = std::move(answer);
    settled_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable settled_;
  std::string answer_;
};

const CallOrigin kMainPage{"main", "quillory://app/index.html"};

std::string send(const CommandDispatcher& dispatcher, std::string_view message, const CallOrigin& origin = kMainPage) {
  SharedState state;
  auto reply = std::make_shared<RecordingReply>();
  dispatcher.handle_message(message, origin, state, reply);
  return reply->wait();
}

CommandDispatcher shell_commands() {
  CommandDispatcher dispatcher;
  add_core_commands(dispatcher);
  dispatcher.add("update_status", [](CommandCall call) { call.reply->resolve(R"({"state":"none"})"); });
  return dispatcher;
}

TEST(Dispatcher, AnswersTheShellsCommands) {
  const CommandDispatcher dispatcher = shell_commands();
  struct Case {
    const char* message;
    std::string answer;
  };
  const std::vector<Case> cases{
      {R"({"cmd":"greet","args":{"name":"Ana"}})",
       "ok \"\U0001F44B Hola, Ana! Respuesta nativa y directa desde Quillory.\""},
      {R"({"cmd":"greet","args":{}})", "error " + missing_argument_message("greet", "name")},
      {R"({"cmd":"greet","args":{"name":7}})", "error " + missing_argument_message("greet", "name")},
      {R"({"cmd":"get_backend"})", "error command get_backend not found"},
      {R"({"cmd":"GET_BACKEND_INFO"})", "error command GET_BACKEND_INFO not found"},
      {R"({"cmd":"get_backend_info"})", "error " + not_registered_message("get_backend_info", "sidecar")},
      {R"({"cmd":"update_status"})", R"(ok {"state":"none"})"},
      {R"({"cmd":"update_status","args":null})", R"(ok {"state":"none"})"},
      {R"({"cmd":"greet","args":[1]})", "error invalid args for command greet: expected an object"},
      {R"(not json)", "error malformed command message"},
      {R"({"args":{}})", "error malformed command message"},
  };
  for (const auto& c : cases) EXPECT_EQ(send(dispatcher, c.message), c.answer) << c.message;
}

TEST(Dispatcher, OnlyTheMainWindowsOwnPageMayCall) {
  const CommandDispatcher dispatcher = shell_commands();
  const std::vector<CallOrigin> refused{
      {"renderer-1", "quillory://app/index.html"},
      {"main", "https://example.com/"},
      {"main", "quillory://application/index.html"},
      {"main", "quillory://app.example.com/"},
      {"main", "about:blank"},
      {"", ""},
  };
  for (const auto& origin : refused) {
    EXPECT_EQ(send(dispatcher, R"({"cmd":"update_status"})", origin),
              "error " + command_not_allowed_message("update_status"))
        << origin.window_label << " " << origin.page_uri;
  }
  EXPECT_EQ(send(dispatcher, R"({"cmd":"update_status"})", {"main", "quillory://app"}), R"(ok {"state":"none"})");
}

TEST(Dispatcher, AreasAddCommandsThatMayAnswerLaterAndPlugInTheirGrant) {
  CommandDispatcher dispatcher = shell_commands();
  dispatcher.add("slow_echo", [](CommandCall call) {
    std::thread([call] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      call.reply->resolve(call.args.dump());
    }).detach();
  });
  EXPECT_EQ(send(dispatcher, R"({"cmd":"slow_echo","args":{"a":1}})"), R"(ok {"a":1})");

  dispatcher.set_grant_check(
      [](const CallOrigin& origin, std::string_view command) { return origin.window_label == "tools" && command == "slow_echo"; });
  EXPECT_EQ(send(dispatcher, R"({"cmd":"slow_echo"})", {"tools", "quillory://app/"}), "ok {}");
  EXPECT_EQ(send(dispatcher, R"({"cmd":"greet","args":{"name":"x"}})"), "error " + command_not_allowed_message("greet"));
}

TEST(Dispatcher, PrefixHandlersTakeTheNamesNoCommandClaims) {
  CommandDispatcher dispatcher = shell_commands();
  dispatcher.add_prefix("plugin:", [](CommandCall call) { call.reply->resolve(nlohmann::json(call.name).dump()); });
  dispatcher.add("plugin:app|version", [](CommandCall call) { call.reply->resolve(R"("0.2.1")"); });
  EXPECT_EQ(send(dispatcher, R"({"cmd":"plugin:dialog|open"})"), R"(ok "plugin:dialog|open")");
  EXPECT_EQ(send(dispatcher, R"({"cmd":"plugin:app|version"})"), R"(ok "0.2.1")");
  EXPECT_EQ(send(dispatcher, R"({"cmd":"plugin"})"), "error command plugin not found");
  EXPECT_EQ(send(dispatcher, R"({"cmd":"plugin:dialog|open"})", {"renderer-1", "quillory://app/"}),
            "error " + command_not_allowed_message("plugin:dialog|open"));
}

TEST(Dispatcher, UnknownNamesAreReportedAsNotHandled) {
  const CommandDispatcher dispatcher = shell_commands();
  SharedState state;
  auto reply = std::make_shared<RecordingReply>();
  EXPECT_FALSE(dispatcher.invoke({"get_backend_i", nlohmann::json::object(), kMainPage, &state, reply}));
  EXPECT_TRUE(dispatcher.invoke({"update_status", nlohmann::json::object(), kMainPage, &state, reply}));
}

}  // namespace
}  // namespace shell

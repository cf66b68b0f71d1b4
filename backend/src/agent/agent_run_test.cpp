// Assistant runs end to end inside the process: the real service, the run API and a
// loopback stand-in provider that records what the model was sent.
#include <gtest/gtest.h>

#include <thread>

#include "agent/agent_runs.h"
#include "app/service.h"
#include "test_support/run_client.h"
#include "test_support/stand_in_provider.h"
#include "test_support/temp_dir.h"

namespace quillory::backend {
namespace {

using namespace std::chrono_literals;
using testing::RunClient;
using testing::ScriptedTurn;
using testing::StandInProvider;
using testing::of_type;
using Json = nlohmann::json;
using Protocol = StandInProvider::Protocol;

constexpr const char* kKey = "sk-test-0123456789";

class AgentRunTest : public ::testing::TestWithParam<Protocol> {
 protected:
  void SetUp() override { start_service({}); }
  void TearDown() override { stop_service(); }

  void start_service(const std::function<void(ServiceConfig&)>& adjust) {
    ServiceConfig config;
    config.token = "tok";
    config.data_dir = dir_.path() / "data";
    config.config_dir = dir_.path() / "config";
    config.home_dir = dir_.path();
    config.keepalive = 50ms;
    config.step_budgets = {3, 3, 3, 3};
    std::filesystem::create_directories(config.data_dir);
    std::filesystem::create_directories(config.config_dir);
    if (adjust) adjust(config);
    service_ = std::make_unique<Service>(config);
    ASSERT_TRUE(service_->bind());
    thread_ = std::thread([this] { service_->run(); });
    client_ = std::make_unique<RunClient>(service_->port(), "tok");
    const std::string provider = provider_id();
    service_->state().settings().set("llm.endpoints", {{provider, stand_in_.base_url()}});
    service_->state().secrets().set("llm." + provider, kKey);
  }
  void stop_service() {
    service_->stop();
    thread_.join();
    service_.reset();
  }

  std::string provider_id() const { return GetParam() == Protocol::OpenAiChat ? "openai" : "anthropic"; }
  Json request(const std::string& text = "Hola") const {
    return {{"provider", provider_id()},
            {"model", "stand-in-chat"},
            {"messages", {{{"role", "user"}, {"content", text}}}},
            {"document", {{"name", "contrato.docx"}, {"text", "Texto"}, {"outline", "1. Objeto"}, {"pending", Json::array()}}},
            {"contextFiles", {{{"name", "cliente.md"}, {"content", "El cliente es ACME."}}}},
            {"images", {"logo.png"}},
            {"conversationId", "c1"}};
  }
  std::string start_run(const Json& body) {
    const auto reply = client_->post("/api/agent/runs", body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json().value("runId", std::string());
  }
  // The text of every message the stand-in received in its `index`th request.
  std::string sent_text(std::size_t index) {
    return stand_in_.requests().at(index).body.dump();
  }

  testing::TempDir dir_;
  StandInProvider stand_in_{GetParam()};
  std::unique_ptr<Service> service_;
  std::thread thread_;
  std::unique_ptr<RunClient> client_;
};

TEST_P(AgentRunTest, TextDeltasArriveInOrderAndTheRunEndsOnce) {
  // Pieces of 3 bytes split lines and the two-byte characters.
  stand_in_.set_pieces(3, 200us);
  stand_in_.script({ScriptedTurn{{"Año ", "señor ", "—listo✓"}, {}, false, 200, ""}});
  const auto events = client_->run(request(), nullptr);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["type"], "run.started");
  std::string text;
  for (const Json& delta : of_type(events, "text.delta")) text += delta["text"].get<std::string>();
  EXPECT_EQ(text, "Año señor —listo✓");
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i]["id"], i + 1);
  EXPECT_EQ(events.back()["type"], "run.completed");
  EXPECT_EQ(events.back()["stopReason"], "end_turn");
  EXPECT_EQ(of_type(events, "run.completed").size() + of_type(events, "run.failed").size(), 1u);

  // What the model was sent: the prompt with the document and pinned files, the tools,
  // and the key only in its header.
  const auto sent = stand_in_.requests();
  ASSERT_EQ(sent.size(), 1u);
  const std::string body = sent[0].body.dump();
  for (const char* expected : {"contrato.docx", "1. Objeto", "El cliente es ACME.", "logo.png", "insert_content",
                               "read_document", "update_plan"}) {
    EXPECT_NE(body.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(body.find(kKey), std::string::npos);
  EXPECT_NE(sent[0].auth.find(kKey), std::string::npos);
}

TEST_P(AgentRunTest, AnsweredToolRequestReachesTheModelVerbatim) {
  stand_in_.script({ScriptedTurn{{"Leo."}, {{"call_a", "read_document", {{"mode", "outline"}}}}, false, 200, ""},
                    ScriptedTurn{{"Hecho."}, {}, false, 200, ""}});
  const std::string output = "«Contrato», 3 párrafos:\n[1] Uno \"dos\"";
  const auto events = client_->run(request(), [&](const Json& tool) {
    EXPECT_EQ(tool["name"], "read_document");
    EXPECT_EQ(tool["input"]["mode"], "outline");
    return Json{{"ok", true}, {"output", output}};
  });
  ASSERT_EQ(of_type(events, "tool.request").size(), 1u);
  EXPECT_EQ(events.back()["stopReason"], "end_turn");
  ASSERT_TRUE(stand_in_.wait_for_requests(2, 1s));
  const Json second = stand_in_.requests()[1].body;
  const std::string dumped = second.dump();
  EXPECT_NE(dumped.find(Json(output).dump()), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("call_a"), std::string::npos);
}

TEST_P(AgentRunTest, AfterReplaysExactlyTheLaterEvents) {
  stand_in_.script({ScriptedTurn{{"a", "b", "c", "d"}, {}, false, 200, ""}});
  const std::string run = start_run(request());
  const auto all = client_->follow(run, 0, 5s);
  ASSERT_GE(all.size(), 4u);
  for (std::int64_t after : {std::int64_t{0}, std::int64_t{2}, static_cast<std::int64_t>(all.size() - 1)}) {
    const auto later = client_->follow(run, after, 5s);
    ASSERT_EQ(later.size(), all.size() - static_cast<std::size_t>(after)) << after;
    for (std::size_t i = 0; i < later.size(); ++i) EXPECT_EQ(later[i], all[static_cast<std::size_t>(after) + i]);
  }
}

TEST_P(AgentRunTest, CancelEndsTheRunQuicklyWhileWaitingForAToolOrTheModel) {
  struct Case {
    const char* name;
    ScriptedTurn turn;
    const char* wait_for;
  };
  const std::vector<Case> cases = {
      {"tool wait", ScriptedTurn{{}, {{"call_1", "replace_text", {{"search", "a"}, {"replacement", "b"}}}}, false, 200, ""},
       "tool.request"},
      {"model stream", ScriptedTurn{{"Pensando"}, {}, true, 200, ""}, "text.delta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stand_in_.script({c.turn});
    const std::string run = start_run(request());
    std::chrono::steady_clock::time_point cancelled_at;
    const auto events = client_->follow(run, 0, 10s, [&](const Json& event) {
      if (event["type"] != c.wait_for) return;
      cancelled_at = std::chrono::steady_clock::now();
      std::thread([&, run] { EXPECT_EQ(client_->post("/api/agent/runs/" + run + "/cancel", Json::object()).status, 204); })
          .detach();
    });
    const auto ended_at = std::chrono::steady_clock::now();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["type"], "run.completed");
    EXPECT_EQ(events.back()["stopReason"], "cancelled");
    EXPECT_LT(ended_at - cancelled_at, 500ms);
  }
}

TEST_P(AgentRunTest, ToolResultsAreRefusedForUnknownCallsAndSecondAnswers) {
  stand_in_.script({ScriptedTurn{{}, {{"call_1", "read_document", {{"mode", "range"}}}}, false, 200, ""}});
  const std::string run = start_run(request());
  const std::string path = "/api/agent/runs/" + run + "/tool-results";
  client_->follow(run, 0, 5s, [&](const Json& event) {
    if (event["type"] != "tool.request") return;
    EXPECT_EQ(client_->post(path, {{"callId", "call_nope"}, {"ok", true}, {"output", "x"}}).status, 404);
    EXPECT_EQ(client_->post(path, {{"callId", "call_1"}, {"output", "x"}}).status, 400);
    EXPECT_EQ(client_->post(path, {{"callId", "call_1"}, {"ok", true}, {"output", "x"}}).status, 204);
    EXPECT_EQ(client_->post(path, {{"callId", "call_1"}, {"ok", false}, {"output", "y"}}).status, 409);
  });
  ASSERT_TRUE(stand_in_.wait_for_requests(2, 2s));
  const std::string second = stand_in_.requests()[1].body.dump();
  EXPECT_NE(second.find("\"x\""), std::string::npos);
  EXPECT_EQ(second.find("\"y\""), std::string::npos);
}

TEST_P(AgentRunTest, UnknownRunIsNotFoundEverywhere) {
  EXPECT_EQ(client_->post("/api/agent/runs/run_nope/cancel", Json::object()).status, 404);
  EXPECT_EQ(client_->post("/api/agent/runs/run_nope/tool-results", {{"callId", "a"}, {"ok", true}}).status, 404);
  EXPECT_EQ(client_->get("/api/agent/runs/run_nope/events?after=0").status, 404);
}

TEST_P(AgentRunTest, StepBudgetStopsWithMaxSteps) {
  std::vector<ScriptedTurn> turns;
  for (int i = 0; i < 5; ++i) {
    turns.push_back(ScriptedTurn{{}, {{"call_" + std::to_string(i), "update_plan",
                                       {{"steps", {{{"title", "Redactar"}, {"status", "en_curso"}}}}}}},
                                 false, 200, ""});
  }
  stand_in_.script(turns);
  const auto events = client_->run(request(), nullptr);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["stopReason"], "max_steps");
  EXPECT_EQ(stand_in_.requests().size(), 3u);  // the budget of the test's levels
  EXPECT_EQ(of_type(events, "step.started").size(), 3u);
  EXPECT_EQ(of_type(events, "plan.updated").size(), 3u);
}

TEST_P(AgentRunTest, ProviderErrorEndsInRunFailedWithItsMessage) {
  stand_in_.script({ScriptedTurn{{}, {}, false, 429, "Límite de uso alcanzado"}});
  const auto events = client_->run(request(), nullptr);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["type"], "run.failed");
  const std::string message = events.back()["message"];
  EXPECT_NE(message.find("429"), std::string::npos);
  EXPECT_NE(message.find("Límite de uso alcanzado"), std::string::npos);
  EXPECT_EQ(message.find(kKey), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothProtocols, AgentRunTest,
                         ::testing::Values(Protocol::OpenAiChat, Protocol::AnthropicMessages),
                         [](const auto& test_param) { return test_param.param == Protocol::OpenAiChat ? "OpenAi" : "Anthropic"; });

}  // namespace
}  // namespace quillory::backend

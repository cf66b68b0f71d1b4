// Assistant runs end to end inside the process: the real service, the run API and a
// loopback stand-in provider that records what the model was sent.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "agent/agent_runs.h"
#include "app/service.h"
#include "test_support/run_client.h"
#include "test_support/stand_in_provider.h"
#include "test_support/temp_dir.h"
#include "test_support/test_config.h"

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
    ServiceConfig config = testing::test_service_config(dir_.path());
    config.keepalive = 50ms;
    config.step_budgets = {3, 3, 3, 3};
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
    int cancel_status = 0;
    std::thread canceller;
    const auto events = client_->follow(run, 0, 10s, [&](const Json& event) {
      if (event["type"] != c.wait_for || canceller.joinable()) return;
      cancelled_at = std::chrono::steady_clock::now();
      canceller = std::thread([&, run] { cancel_status = client_->post("/api/agent/runs/" + run + "/cancel", Json::object()).status; });
    });
    const auto ended_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(canceller.joinable());
    canceller.join();
    EXPECT_EQ(cancel_status, 204);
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

// Limits, backend tools and fetches behave alike under both protocols: one is enough.
class AgentRunLimitsTest : public AgentRunTest {};

// A web site on loopback; only the allowed one is in the service's fetch allowlist.
struct LoopbackSite {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  explicit LoopbackSite(int redirect_port = 0) {
    server.Get("/logo.png", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(std::string("\x89PNG\r\n\x1a\n", 8) + "pixels", "image/png");
    });
    server.Get("/fake.png", [](const httplib::Request&, httplib::Response& r) { r.set_content("<html>no</html>", "image/png"); });
    server.Get("/page.html", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("<html><head><title>Precios</title><script>track()</script></head>"
                    "<body><p>Tarifa &amp; plazo: 30&nbsp;días</p></body></html>",
                    "text/html; charset=utf-8");
    });
    server.Get("/search", [](const httplib::Request& req, httplib::Response& r) {
      const Json results{{"results",
                          {{{"title", "Tarifas " + req.get_param_value("q")}, {"url", "https://example.org/tarifas"}, {"content", "Tabla"}},
                           {{"title", "Truco"}, {"url", "javascript:alert(1)"}, {"content", "no"}}}}};
      r.set_content(results.dump(), "application/json");
    });
    server.Get("/away", [redirect_port](const httplib::Request&, httplib::Response& r) {
      r.set_redirect("http://127.0.0.1:" + std::to_string(redirect_port) + "/logo.png");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~LoopbackSite() {
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

TEST_P(AgentRunLimitsTest, UnansweredToolEndsInOneTerminalEvent) {
  struct Case {
    const char* name;
    std::chrono::milliseconds answer_timeout;
    std::chrono::milliseconds unfollowed_timeout;
    bool keep_following;
    const char* terminal;
    const char* detail;  // stop reason or part of the message
  };
  const std::vector<Case> cases = {
      {"nobody answers", 300ms, 1min, true, "run.failed", "no respondió a tiempo"},
      {"nobody follows", 1min, 300ms, false, "run.completed", "cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stop_service();
    start_service([&](ServiceConfig& config) {
      config.tool_answer_timeout = c.answer_timeout;
      config.unfollowed_timeout = c.unfollowed_timeout;
      config.step_budgets = {3, 3, 3, 3};
    });
    stand_in_.script({ScriptedTurn{{}, {{"call_1", "fill_pending", {{"items", Json::array()}}}}, false, 200, ""}});
    const std::string run = start_run(request());
    bool saw_request = false;
    if (c.keep_following) {
      client_->follow(run, 0, 10s, [&](const Json& event) { saw_request = saw_request || event["type"] == "tool.request"; });
    } else {
      // The reader leaves as soon as the tool is asked for, like a closed page.
      httplib::Client reader("127.0.0.1", service_->port());
      std::string seen;
      reader.Get("/api/agent/runs/" + run + "/events?after=0", {{"X-Auth-Token", "tok"}}, [&](const char* data, size_t n) {
        seen.append(data, n);
        return seen.find("tool.request") == std::string::npos;
      });
      saw_request = seen.find("tool.request") != std::string::npos;
      std::this_thread::sleep_for(c.unfollowed_timeout * 3);
    }
    const auto events = client_->follow(run, 0, 10s);
    ASSERT_TRUE(saw_request);
    ASSERT_FALSE(events.empty());
    const Json& last = events.back();
    EXPECT_EQ(last["type"], c.terminal);
    const std::string detail = last.contains("message") ? last["message"].get<std::string>() : last["stopReason"].get<std::string>();
    EXPECT_NE(detail.find(c.detail), std::string::npos) << detail;
    EXPECT_EQ(of_type(events, "run.completed").size() + of_type(events, "run.failed").size(), 1u);
  }
}

TEST_P(AgentRunLimitsTest, ModelsListSplitsChatAndEmbeddingModels) {
  const std::string base = "/api/llm/providers/" + provider_id() + "/models";
  const auto ids = [&](const std::string& path) {
    std::vector<std::string> found;
    const Json reply = client_->get(path).json();
    for (const Json& model : reply["models"]) found.push_back(model["id"]);
    return found;
  };
  EXPECT_EQ(ids(base), std::vector<std::string>{"stand-in-chat"});
  EXPECT_EQ(ids(base + "?type=embedding"), std::vector<std::string>{"stand-in-embedding"});
  const Json providers = client_->get("/api/llm/providers").json()["providers"];
  for (const Json& provider : providers) {
    if (provider["id"] == provider_id()) {
      EXPECT_TRUE(provider["configured"]);
    }
  }
  EXPECT_EQ(providers.dump().find(kKey), std::string::npos);
}

TEST_P(AgentRunLimitsTest, ImageFetchReachesOnlyPublicOrAllowedAddressesAndRealImages) {
  LoopbackSite private_site;
  LoopbackSite allowed(private_site.port);
  stop_service();
  start_service([&](ServiceConfig& config) { config.fetch_policy.allowed_loopback_ports = {allowed.port}; });
  struct Case {
    std::string url;
    int status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {allowed.url("/logo.png"), 200, ""},
      {allowed.url("/fake.png"), 502, "PNG, JPEG o GIF"},
      {private_site.url("/logo.png"), 502, "no es pública"},
      {allowed.url("/away"), 502, "no es pública"},  // the redirect hop is checked too
      {"http://10.1.2.3/logo.png", 502, "no es pública"},
      {"http://169.254.169.254/latest", 502, "no es pública"},
      {"http://[::1]:" + std::to_string(private_site.port) + "/logo.png", 502, "no es pública"},
      {"file:///etc/passwd", 502, "http"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto reply = client_->post("/api/images/fetch", {{"url", c.url}});
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (c.status == 200) {
      EXPECT_EQ(reply.body, std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
    } else {
      EXPECT_NE(reply.json().value("message", std::string()).find(c.message), std::string::npos) << reply.body;
    }
  }
}

TEST_P(AgentRunLimitsTest, BackendToolsRunAsStepsAndFeedTheModel) {
  LoopbackSite private_site;
  LoopbackSite allowed;
  stop_service();
  start_service([&](ServiceConfig& config) {
    config.fetch_policy.allowed_loopback_ports = {allowed.port};
    config.step_budgets = {10, 10, 10, 10};
  });
  const auto added = client_->post("/api/projects", {{"path", (dir_.path() / "proyecto").string()}, {"create", true}});
  ASSERT_EQ(added.status, 200) << added.body;
  const std::string project = added.json()["project"]["id"];
  ASSERT_EQ(client_->post("/api/projects/" + project + "/activate", Json::object()).status, 200);
  testing::write_text(dir_.path() / "proyecto" / "contexto" / "nota.md", "Plazo de entrega: 15 de marzo\n");
  ASSERT_EQ(client_->put("/api/skills/web_search/settings", {{"protocol", "searxng"}, {"address", allowed.url("")}}).status, 200);
  ASSERT_EQ(client_->put("/api/llm/preferences", {{"research", {{"orchestrator", false}, {"judge", "zelk"}}}}).status, 204);
  testing::write_text(dir_.path() / "secreto.md", "fuera del proyecto");

  stand_in_.script({ScriptedTurn{{}, {{"t1", "fetch_url", {{"url", allowed.url("/page.html")}}},
                                      {"t2", "fetch_url", {{"url", private_site.url("/page.html")}}},
                                      {"t3", "read_project_file", {{"name", "nota.md"}}},
                                      {"t4", "read_project_file", {{"name", "../secreto.md"}}},
                                      {"t5", "search_library", {{"query", "PLAZO"}}},
                                      {"t6", "list_project_files", Json::object()},
                                      {"t8", "web_search", {{"query", "2026"}}},
                                      {"t7", "update_plan", {{"title", "Informe de marzo"},
                                                             {"steps", {{{"title", "Leer"}, {"status", "hecho"}},
                                                                        {{"title", "Redactar"}, {"status", "en_curso"},
                                                                         {"notes", "sección 2"}}}}}},
                                      // Steps moved along without the title keep it; a wrong type fails cleanly.
                                      {"t9", "update_plan", {{"steps", {{{"title", "Leer"}, {"status", "hecho"}},
                                                                        {{"title", "Redactar"}, {"status", "hecho"}}}}}},
                                      {"t10", "update_plan", {{"title", 5}, {"steps", {{{"title", 5}}}}}}},
                                 false, 200, ""},
                    ScriptedTurn{{"Listo."}, {}, false, 200, ""}});
  const auto events = client_->run(request(), nullptr);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["stopReason"], "end_turn");
  std::map<std::string, Json> completed;
  for (const Json& event : of_type(events, "step.completed")) completed[event["tool"]["id"]] = event;
  ASSERT_EQ(completed.size(), 10u);
  EXPECT_EQ(of_type(events, "step.started").size(), 10u);
  const std::map<std::string, bool> expected_ok = {{"t1", true}, {"t2", false}, {"t3", true},  {"t4", false},
                                                   {"t5", true}, {"t6", true},  {"t7", true},  {"t8", true},
                                                   {"t9", true}, {"t10", false}};
  for (const auto& [id, ok] : expected_ok) EXPECT_EQ(completed[id]["ok"], ok) << id << completed[id].dump();
  EXPECT_NE(completed["t2"]["message"].get<std::string>().find("no es pública"), std::string::npos);

  const auto plans = of_type(events, "plan.updated");
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[0]["tool"]["id"], "t7");
  EXPECT_EQ(plans[0]["plan"]["title"], "Informe de marzo");
  EXPECT_EQ(plans[0]["plan"]["steps"][1], Json({{"title", "Redactar"}, {"status", "en_curso"}, {"notes", "sección 2"}}));
  EXPECT_EQ(plans[1]["plan"]["title"], "Informe de marzo");
  const Json stored = client_->get("/api/projects/" + project + "/plans/c1").json();
  EXPECT_EQ(stored["plan"]["title"], "Informe de marzo") << stored.dump();
  EXPECT_EQ(stored["plan"]["steps"][1]["status"], "hecho") << stored.dump();
  EXPECT_EQ(completed["t10"]["message"], "Cada paso del plan necesita un título.");

  ASSERT_TRUE(stand_in_.wait_for_requests(2, 1s));
  const std::string fed = stand_in_.requests()[1].body.dump();
  for (const char* text : {"Tarifa & plazo: 30 días", "Precios", "Plazo de entrega: 15 de marzo",
                           "[1] contexto/nota.md · párrafo 1",
                           "Tarifas 2026", "https://example.org/tarifas"}) {
    EXPECT_NE(fed.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(fed.find("javascript:"), std::string::npos);
  EXPECT_EQ(fed.find("track()"), std::string::npos);
  EXPECT_EQ(fed.find("fuera del proyecto"), std::string::npos);
}

TEST_P(AgentRunLimitsTest, LevelsChooseTheGatewayModelTheWebToolsAndTheReview) {
  service_->state().settings().set("llm.endpoints", {{"quillory", stand_in_.base_url()}});
  const auto tool_names = [](const Json& body) {
    std::set<std::string> names;
    for (const Json& tool : body["tools"]) names.insert(tool["function"]["name"].get<std::string>());
    return names;
  };
  Json gateway = request();
  gateway["provider"] = "quillory";
  gateway.erase("model");

  // Level 2: the balanced model, no web, no review.
  gateway["level"] = 2;
  stand_in_.script({ScriptedTurn{{}, {{"a", "replace_text", {{"search", "x"}, {"replacement", "y"}}}}, false, 200, ""},
                    ScriptedTurn{{"Hecho."}, {}, false, 200, ""}});
  auto events = client_->run(gateway, [](const Json&) { return Json{{"ok", true}, {"output", "1 reemplazo hechos."}}; });
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["qualityLevel"], 2);
  EXPECT_EQ(events.back()["reviewed"], false);
  auto sent = stand_in_.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body["model"], "equilibrado");
  EXPECT_EQ(tool_names(sent[0].body).count("fetch_url"), 0u);
  EXPECT_EQ(tool_names(sent[0].body).count("read_document"), 1u);

  // Level 3: web tools, and a review pass after a document change whose own corrections
  // are counted and whose words stay out of the reply.
  gateway["level"] = 3;
  stand_in_.script({ScriptedTurn{{}, {{"b", "replace_text", {{"search", "x"}, {"replacement", "y"}}}}, false, 200, ""},
                    ScriptedTurn{{"Hecho."}, {}, false, 200, ""},
                    ScriptedTurn{{"Corrijo."}, {{"c", "fill_variables", {{"values", Json::array()}}}}, false, 200, ""},
                    ScriptedTurn{{"Listo"}, {}, false, 200, ""}});
  events = client_->run(gateway, [](const Json&) { return Json{{"ok", true}, {"output", "hecho"}}; });
  ASSERT_FALSE(events.empty());
  sent = stand_in_.requests();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[2].body["model"], "a-fondo");
  EXPECT_EQ(tool_names(sent[2].body).count("fetch_url"), 1u);
  EXPECT_EQ(events.front()["qualityLevel"], 3);
  ASSERT_EQ(of_type(events, "notice").size(), 1u);
  EXPECT_EQ(of_type(events, "notice")[0]["message"].get<std::string>().rfind("Revisando el documento", 0), 0u);
  std::string text;
  for (const Json& delta : of_type(events, "text.delta")) text += delta["text"].get<std::string>();
  EXPECT_EQ(text, "Hecho.");
  EXPECT_EQ(events.back()["stopReason"], "end_turn");
  EXPECT_EQ(events.back()["reviewed"], true);
  EXPECT_EQ(events.back()["reviewCorrections"], 1);
}

TEST_P(AgentRunLimitsTest, PagesGoThroughThePageReaderWithItsTokenAndCapturesReachTheModel) {
  LoopbackSite allowed;
  LoopbackSite private_site;
  httplib::Server reader;
  std::vector<std::pair<std::string, Json>> renders;  // token, body
  std::mutex renders_mutex;
  reader.Post("/render", [&](const httplib::Request& req, httplib::Response& res) {
    const Json body = Json::parse(req.body);
    {
      std::lock_guard lock(renders_mutex);
      renders.emplace_back(req.get_header_value("X-Renderer-Token"), body);
    }
    Json page{{"url", body["url"]}, {"title", "Precios"}, {"html", "<p>Tarifa 2026</p><script>x</script>"}};
    if (body["screenshot"] == true) page["screenshot"] = "iVBORw0KGgo=";
    res.set_content(page.dump(), "application/json");
  });
  const int reader_port = reader.bind_to_any_port("127.0.0.1");
  std::thread reader_thread([&] { reader.listen_after_bind(); });
  stop_service();
  start_service([&](ServiceConfig& config) {
    config.fetch_policy.allowed_loopback_ports = {allowed.port};
    config.renderer_url = "http://127.0.0.1:" + std::to_string(reader_port) + "/";
    config.renderer_token = "reader-token";
  });
  stand_in_.script({ScriptedTurn{{}, {{"s1", "screenshot_url", {{"url", allowed.url("/page.html")}}},
                                      {"s2", "fetch_url", {{"url", private_site.url("/page.html")}}}},
                                 false, 200, ""},
                    ScriptedTurn{{"Visto."}, {}, false, 200, ""}});
  const auto events = client_->run(request(), nullptr);
  reader.stop();
  reader_thread.join();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["stopReason"], "end_turn");
  // Only the public (here: allowed) address reached the reader, with the reader's token.
  ASSERT_EQ(renders.size(), 1u);
  EXPECT_EQ(renders[0].first, "reader-token");
  EXPECT_EQ(renders[0].second["screenshot"], true);
  ASSERT_TRUE(stand_in_.wait_for_requests(2, 1s));
  const std::string fed = stand_in_.requests()[1].body.dump();
  EXPECT_NE(fed.find("Tarifa 2026"), std::string::npos);
  EXPECT_NE(fed.find("data:image/png;base64,iVBORw0KGgo="), std::string::npos);
  EXPECT_EQ(fed.find("reader-token"), std::string::npos);
}

TEST_P(AgentRunLimitsTest, PreferencesTakeOnlyHttpAddressesForKnownProviders) {
  const struct {
    Json change;
    int status;
  } cases[] = {
      {{{"endpoints", {{"openai", "http://127.0.0.1:11434/v1"}}}}, 204},
      {{{"endpoints", {{"quillory", "https://gateway.example/v1"}}}}, 204},
      {{{"endpoints", {{"openai", "file:///etc/passwd"}}}}, 400},
      {{{"endpoints", {{"desconocido", "https://x"}}}}, 400},
      {{{"endpoints", "https://x"}}, 400},
  };
  for (const auto& c : cases) EXPECT_EQ(client_->put("/api/llm/preferences", c.change).status, c.status) << c.change.dump();
  // The included provider counts as ready once its gateway address is set.
  const Json providers = client_->get("/api/llm/providers").json()["providers"];
  EXPECT_EQ(providers[0]["id"], "quillory");
  EXPECT_EQ(providers[0]["configured"], true);
}

INSTANTIATE_TEST_SUITE_P(OneProtocol, AgentRunLimitsTest, ::testing::Values(Protocol::OpenAiChat),
                         [](const auto&) { return "OpenAi"; });

INSTANTIATE_TEST_SUITE_P(BothProtocols, AgentRunTest,
                         ::testing::Values(Protocol::OpenAiChat, Protocol::AnthropicMessages),
                         [](const auto& test_param) { return test_param.param == Protocol::OpenAiChat ? "OpenAi" : "Anthropic"; });

}  // namespace
}  // namespace quillory::backend

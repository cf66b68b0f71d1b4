// Web search, research and automation steps inside a run, with the real service: a
// loopback stand-in provider, a search service speaking SearXNG's and Brave's JSON, and a
// page reader stand-in that serves the pages.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "app/service.h"
#include "test_support/run_client.h"
#include "test_support/stand_in_provider.h"
#include "test_support/temp_dir.h"
#include "test_support/test_config.h"

namespace quillory::backend {
namespace {

using namespace std::chrono_literals;
using testing::RunClient;
using testing::ScriptedCall;
using testing::ScriptedTurn;
using testing::StandInProvider;
using testing::of_type;
using Json = nlohmann::json;

constexpr const char* kBraveKey = "brave-key-0123456789";

ScriptedTurn says(std::string text) { return ScriptedTurn{{std::move(text)}, {}, false, 200, ""}; }
ScriptedTurn calls(std::string id, std::string name, Json input) {
  return ScriptedTurn{{}, {ScriptedCall{std::move(id), std::move(name), std::move(input)}}, false, 200, ""};
}

// The search service and the pages: SearXNG at /search, Brave at /res/v1/web/search, and
// a page reader that renders the pages of this site by address.
struct WebStandIn {
  httplib::Server search;
  httplib::Server reader;
  std::thread search_thread;
  std::thread reader_thread;
  int search_port = 0;
  int reader_port = 0;
  std::mutex mutex;
  std::condition_variable released;
  bool hold_renders = false;
  std::vector<httplib::Request> searches;
  std::vector<std::pair<std::string, Json>> renders;  // token, body

  std::string page(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(search_port) + path; }

  WebStandIn() {
    search.Get("/search", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      const Json results{{"query", req.get_param_value("q")},
                         {"results",
                          {{{"url", page("/precios")}, {"title", "Precios"}, {"content", "El plan básico…"}, {"engine", "x"}},
                           {{"url", page("/condiciones")}, {"title", "Condiciones"}, {"content", "Permanencia"}},
                           {{"url", "ftp://otra.example/x"}, {"title", "No web"}, {"content", ""}}}}};
      res.set_content(results.dump(), "application/json");
    });
    search.Get("/res/v1/web/search", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      const Json results{{"web", {{"results", {{{"url", page("/precios")}, {"title", "Precios <strong>2025</strong>"},
                                                {"description", "Tarifa &amp; plan"}}}}}}};
      res.set_content(results.dump(), "application/json");
    });
    reader.Post("/render", [this](const httplib::Request& req, httplib::Response& res) {
      const Json body = Json::parse(req.body);
      {
        std::unique_lock lock(mutex);
        renders.emplace_back(req.get_header_value("X-Renderer-Token"), body);
        released.wait_for(lock, 5s, [this] { return !hold_renders; });
      }
      const std::string url = body["url"];
      Json out{{"url", url}};
      if (url.find("/precios") != std::string::npos) {
        out["title"] = "Precios";
        out["html"] = "<html><body><h1>Planes</h1><p>El plan básico cuesta 12 euros al mes.</p></body></html>";
      } else {
        out["title"] = "Condiciones";
        out["html"] = "<html><body><p>Sin permanencia.</p></body></html>";
      }
      if (body.value("screenshot", false)) out["screenshot"] = "iVBORw0KGgo=";
      res.set_content(out.dump(), "application/json");
    });
    search_port = search.bind_to_any_port("127.0.0.1");
    reader_port = reader.bind_to_any_port("127.0.0.1");
    search_thread = std::thread([this] { search.listen_after_bind(); });
    reader_thread = std::thread([this] { reader.listen_after_bind(); });
  }
  ~WebStandIn() {
    release();
    search.stop();
    reader.stop();
    search_thread.join();
    reader_thread.join();
  }
  void record(const httplib::Request& req) {
    std::lock_guard lock(mutex);
    searches.push_back(req);
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      hold_renders = false;
    }
    released.notify_all();
  }
};

class ResearchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceConfig config = testing::test_service_config(dir_.path());
    config.keepalive = 50ms;
    config.step_budgets = {6, 6, 6, 6};
    // The pages' addresses are the stand-in's own loopback port, which counts as public here.
    config.fetch_policy.allowed_loopback_ports = {web_.search_port};
    config.renderer_url = "http://127.0.0.1:" + std::to_string(web_.reader_port);
    config.renderer_token = "reader-token";
    service_ = std::make_unique<Service>(config);
    ASSERT_TRUE(service_->bind());
    thread_ = std::thread([this] { service_->run(); });
    client_ = std::make_unique<RunClient>(service_->port(), "tok");
    service_->state().settings().set("llm.endpoints", {{"openai", stand_in_.base_url()}});
    service_->state().secrets().set("llm.openai", "sk-test-0123456789");
  }
  void TearDown() override {
    web_.release();
    service_->stop();
    thread_.join();
  }

  Json request(const std::string& text = "Averigua el precio") const {
    return {{"provider", "openai"},
            {"model", "stand-in-chat"},
            {"messages", {{{"role", "user"}, {"content", text}}}},
            {"document", {{"name", "informe.docx"}, {"text", ""}, {"outline", ""}, {"pending", Json::array()}}},
            {"contextFiles", Json::array()},
            {"images", Json::array()},
            {"conversationId", "c1"}};
  }
  void set_search(const Json& settings) {
    const auto reply = client_->put("/api/skills/web_search/settings", settings);
    ASSERT_EQ(reply.status, 200) << reply.body;
  }
  void set_research(bool orchestrator, const std::string& judge) {
    ASSERT_EQ(client_->put("/api/llm/preferences", {{"research", {{"orchestrator", orchestrator}, {"judge", judge}}}}).status, 204);
  }
  Json search_skill() {
    const Json reply = client_->get("/api/skills").json();
    for (const Json& skill : reply["skills"]) {
      if (skill["id"] == "web_search") return skill;
    }
    return Json();
  }
  std::set<std::string> offered(const Json& body) {
    std::set<std::string> names;
    for (const Json& tool : body["tools"]) names.insert(tool["function"]["name"].get<std::string>());
    return names;
  }
  // The tools offered to a run that only says hello.
  std::set<std::string> tools_of(const Json& run_request) {
    const std::size_t before = stand_in_.requests().size();
    stand_in_.script({says("Hola.")});
    const auto events = client_->run(run_request, nullptr);
    EXPECT_FALSE(events.empty());
    EXPECT_EQ(stand_in_.requests().size(), before + 1);
    return offered(stand_in_.requests().back().body);
  }

  testing::TempDir dir_;
  StandInProvider stand_in_{StandInProvider::Protocol::OpenAiChat};
  WebStandIn web_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
  std::unique_ptr<RunClient> client_;
};

TEST_F(ResearchRunTest, TheSearchServiceIsSetUpOnTheSkillAndItsKeyNeverComesBack) {
  EXPECT_EQ(search_skill()["configured"], false);
  struct Case {
    Json body;
    int status;
    const char* card;
  };
  const std::vector<Case> refused = {
      {{{"protocol", "bing"}, {"address", "https://x.example"}}, 400, "protocol"},
      {{{"protocol", "searxng"}, {"address", ""}}, 400, "address"},
      {{{"protocol", "searxng"}, {"address", "gopher://x"}}, 400, "address"},
      {{{"protocol", "brave"}}, 400, "key"},
      {{{"protocol", "brave"}, {"key", "con espacio"}}, 400, "key"},
  };
  for (const Case& c : refused) {
    const auto reply = client_->put("/api/skills/web_search/settings", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body.dump();
    EXPECT_EQ(reply.json().value("card", ""), c.card) << reply.body;
  }
  EXPECT_EQ(search_skill()["configured"], false);

  set_search({{"protocol", "brave"}, {"address", ""}, {"key", kBraveKey}});
  Json skill = search_skill();
  EXPECT_EQ(skill["configured"], true);
  EXPECT_EQ(skill["search"], (Json{{"protocol", "brave"}, {"address", ""}, {"hasKey", true}, {"configured", true}}));
  EXPECT_EQ(client_->get("/api/skills").body.find(kBraveKey), std::string::npos);
  // Saving again without a key keeps the one stored.
  set_search({{"protocol", "brave"}, {"address", web_.page("/res/v1/web/search")}});
  EXPECT_EQ(search_skill()["search"]["hasKey"], true);

  // A service without keys drops the stored one; removing leaves nothing behind.
  set_search({{"protocol", "searxng"}, {"address", web_.page("/")}});
  skill = search_skill();
  EXPECT_EQ(skill["search"], (Json{{"protocol", "searxng"}, {"address", web_.page("")}, {"hasKey", false}, {"configured", true}}));
  const auto removed = client_->remove("/api/skills/web_search/settings");
  EXPECT_EQ(removed.status, 200) << removed.body;
  EXPECT_EQ(search_skill()["configured"], false);
}

TEST_F(ResearchRunTest, WebSearchAndResearchAreOfferedOnlyWhenSetUpAndSwitchedOn) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool web_search;
    bool investigate;
  };
  const std::vector<Case> cases = {
      {"no search service", [] {}, false, false},
      {"step by step", [&] { set_search({{"protocol", "searxng"}, {"address", web_.page("")}}); set_research(false, "zelk"); },
       true, false},
      {"in phases", [&] { set_research(true, "zelk"); }, false, true},
      {"page reading off", [&] { client_->put("/api/skills/fetch_url", {{"enabled", false}}); }, true, false},
      {"search off", [&] { client_->put("/api/skills/web_search", {{"enabled", false}}); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    const auto tools = tools_of(request());
    EXPECT_EQ(tools.count("web_search"), c.web_search ? 1u : 0u);
    EXPECT_EQ(tools.count("investigate"), c.investigate ? 1u : 0u);
    EXPECT_EQ(tools.count("read_document"), 1u);
  }
  // The included provider's levels without web offer neither, set up or not.
  client_->put("/api/skills/web_search", {{"enabled", true}});
  client_->put("/api/skills/fetch_url", {{"enabled", true}});
  service_->state().settings().set("llm.endpoints", {{"quillory", stand_in_.base_url()}});
  Json gateway = request();
  gateway["provider"] = "quillory";
  gateway.erase("model");
  gateway["level"] = 2;
  EXPECT_EQ(tools_of(gateway).count("investigate"), 0u);
  gateway["level"] = 3;
  EXPECT_EQ(tools_of(gateway).count("investigate"), 1u);
}

TEST_F(ResearchRunTest, WebSearchSpeaksEachServicesProtocol) {
  set_research(false, "zelk");
  struct Case {
    Json settings;
    const char* path;
    const char* seen_by_model;
  };
  const std::vector<Case> cases = {
      {{{"protocol", "searxng"}, {"address", web_.page("/")}}, "/search", "Precios\\n  " },
      {{{"protocol", "brave"}, {"address", web_.page("/res/v1/web/search")}, {"key", kBraveKey}}, "/res/v1/web/search",
       "Precios 2025"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    set_search(c.settings);
    stand_in_.script({calls("w1", "web_search", {{"query", "plan básico 2025"}}), says("Listo.")});
    const auto events = client_->run(request(), nullptr);
    ASSERT_FALSE(events.empty());
    const auto completed = of_type(events, "step.completed");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0]["ok"], true) << completed[0].dump();
    const httplib::Request seen = web_.searches.back();
    EXPECT_EQ(seen.path, c.path);
    EXPECT_EQ(seen.get_param_value("q"), "plan básico 2025");
    if (std::string(c.path) == "/search") {
      EXPECT_EQ(seen.get_param_value("format"), "json");
      EXPECT_FALSE(seen.has_header("X-Subscription-Token"));
    } else {
      EXPECT_EQ(seen.get_header_value("X-Subscription-Token"), kBraveKey);
    }
    const std::string fed = stand_in_.requests().back().body.dump();
    EXPECT_NE(fed.find(c.seen_by_model), std::string::npos) << fed;
    EXPECT_NE(fed.find(web_.page("/precios")), std::string::npos);
    EXPECT_EQ(fed.find("ftp://"), std::string::npos);
    EXPECT_EQ(fed.find(kBraveKey), std::string::npos);
  }
}

TEST_F(ResearchRunTest, InvestigateRunsItsPhasesThroughTheReaderAndHandsACitedSummaryToTheModel) {
  set_search({{"protocol", "searxng"}, {"address", web_.page("")}});
  struct Case {
    const char* judge;
    const char* judge_model;
    bool capture;
  };
  for (const Case& c : {Case{"zelk", "stand-in-chat", true}, Case{"modelo_barato", "gpt-4o-mini", false}}) {
    SCOPED_TRACE(c.judge);
    set_research(true, c.judge);
    web_.renders.clear();
    const std::size_t first = stand_in_.requests().size();
    stand_in_.script({calls("r1", "investigate", {{"goal", "Precio del plan básico"}}),
                      says(R"({"queries": ["precio plan básico"]})"),
                      says(R"({"facts": [{"claim": "El plan básico cuesta 12 euros al mes", "quote": "El plan básico cuesta 12 euros al mes.", "figure": true}]})"),
                      says(R"({"facts": []})"),
                      says(R"({"supported": true, "reason": "Lo dice la página."})"),
                      says("El plan básico cuesta 12 euros al mes [1].")});
    const auto events = client_->run(request(), nullptr);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["stopReason"], "end_turn") << events.back().dump();

    std::vector<std::string> research;
    for (const Json& event : events) {
      const std::string type = event["type"];
      if (type == "research.started") research.push_back("started " + event["level"].get<std::string>());
      if (type == "research.phase") {
        research.push_back(event["phase"].get<std::string>() + " " + event["done"].dump() + "/" + event["total"].dump());
      }
    }
    EXPECT_EQ(research, (std::vector<std::string>{"started investigacion", "buscar 0/1", "buscar 1/1", "leer 0/2",
                                                  "leer 1/2", "leer 2/2", "extraer 0/2", "extraer 1/2", "extraer 2/2",
                                                  "comprobar 0/1", "comprobar 1/1"}));
    const auto completed = of_type(events, "step.completed");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0]["summary"], "Investigó «Precio del plan básico»: 1 de 1 dato comprobado en 1 fuente");

    // Two pages read, and the figure's page captured once for the judge that looks at captures.
    std::size_t shots = 0;
    for (const auto& [token, body] : web_.renders) {
      EXPECT_EQ(token, "reader-token");
      shots += body["screenshot"] == true ? 1 : 0;
    }
    EXPECT_EQ(web_.renders.size(), c.capture ? 3u : 2u);
    EXPECT_EQ(shots, c.capture ? 1u : 0u);

    const auto sent = stand_in_.requests();
    ASSERT_EQ(sent.size(), first + 6);
    EXPECT_EQ(sent[first + 1].body["model"], "stand-in-chat");  // queries
    EXPECT_EQ(sent[first + 4].body["model"], c.judge_model);    // the check
    EXPECT_EQ(sent[first + 4].body.dump().find("image_url") != std::string::npos, c.capture);
    const std::string fed = sent[first + 5].body.dump();
    EXPECT_NE(fed.find("1. El plan básico cuesta 12 euros al mes [1]"), std::string::npos) << fed;
    EXPECT_NE(fed.find("[1] Precios — " + web_.page("/precios")), std::string::npos) << fed;
  }
}

TEST_F(ResearchRunTest, CancellingDuringAPageReadEndsTheRunWithinHalfASecond) {
  set_search({{"protocol", "searxng"}, {"address", web_.page("")}});
  set_research(true, "zelk");
  web_.hold_renders = true;
  stand_in_.script({calls("r1", "investigate", {{"goal", "Precio"}, {"mode", "extraccion"}}), says(R"({"queries": ["precio"]})")});
  const auto started = client_->post("/api/agent/runs", request());
  ASSERT_EQ(started.status, 200);
  const std::string run = started.json()["runId"];
  std::chrono::steady_clock::time_point cancelled_at;
  const auto events = client_->follow(run, 0, 10s, [&](const Json& event) {
    if (event["type"] == "research.phase" && event["phase"] == "leer" && cancelled_at == decltype(cancelled_at)()) {
      cancelled_at = std::chrono::steady_clock::now();
      EXPECT_EQ(client_->post("/api/agent/runs/" + run + "/cancel", Json::object()).status, 204);
    }
  });
  const auto ended_at = std::chrono::steady_clock::now();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["stopReason"], "cancelled");
  EXPECT_EQ(of_type(events, "research.started")[0]["level"], "extraccion");
  EXPECT_LT(ended_at - cancelled_at, 500ms);
}

class AutomationStepRunTest : public ResearchRunTest {
 protected:
  void SetUp() override {
    ResearchRunTest::SetUp();
    const auto added = client_->post("/api/projects", {{"path", (dir_.path() / "proyecto").string()}, {"create", true}});
    ASSERT_EQ(added.status, 200) << added.body;
    project_ = added.json()["project"]["id"];
    testing::write_text(dir_.path() / "proyecto" / "contexto" / "guia.md", "Usa un tono formal y frases cortas.");
    testing::write_text(dir_.path() / "proyecto" / "contexto" / "fijado.md", "Ya fijado por la persona.");
    testing::write_text(dir_.path() / "proyecto" / "entrada" / "pedido.md", "Pedido 42 de ACME: 300 sillas.");
  }

  // A prepared run of a manual automation whose agent step is running now.
  Json running_step(bool research) {
    const std::string base = "/api/projects/" + project_ + "/automations";
    const Json definition{{"name", "Pedidos"},
                          {"enabled", true},
                          {"trigger", {{"type", "manual"}}},
                          {"conditions", Json::array()},
                          {"steps",
                           {{{"type", "agent"}, {"source", "blank"}, {"output", "documentos/respuesta.docx"},
                             {"instruction", "Responde al pedido."},
                             {"contextFiles", {"contexto/guia.md", "contexto/fijado.md"}},
                             {"research", research}}}}};
    const auto created = client_->post(base, definition);
    EXPECT_EQ(created.status, 200) << created.body;
    const std::string id = created.json()["id"];
    const auto prepared = client_->post(base + "/" + id + "/run", {{"test", false}, {"file", "entrada/pedido.md"}});
    EXPECT_EQ(prepared.status, 200) << prepared.body;
    const std::string run = client_->get(base + "/runs?automation=" + id).json()["runs"][0]["id"];
    EXPECT_EQ(client_->post(base + "/runs/" + run + "/steps/0/start", Json::object()).status, 200);
    return {{"projectId", project_}, {"runId", run}, {"step", 0}};
  }

  std::string project_;
};

TEST_F(AutomationStepRunTest, TheRunGetsTheStepsContextFilesTheArrivingFileAndItsResearchSwitch) {
  set_search({{"protocol", "searxng"}, {"address", web_.page("")}});
  for (const bool research : {true, false}) {
    SCOPED_TRACE(research);
    Json body = request("Responde al pedido.");
    body["automation"] = running_step(research);
    body["contextFiles"] = {{{"name", "fijado.md"}, {"content", "Ya fijado por la persona."}}};
    const auto tools = tools_of(body);
    EXPECT_EQ(tools.count("fetch_url"), research ? 1u : 0u);
    EXPECT_EQ(tools.count("investigate"), research ? 1u : 0u);
    const Json sent = stand_in_.requests().back().body;
    const std::string system = sent["messages"][0]["content"];
    EXPECT_NE(system.find("## contexto/guia.md\nUsa un tono formal y frases cortas."), std::string::npos) << system;
    EXPECT_NE(system.find("# Archivo que llegó: entrada/pedido.md"), std::string::npos) << system;
    EXPECT_NE(system.find("Pedido 42 de ACME: 300 sillas."), std::string::npos) << system;
    // A pinned file the page already sent is not repeated.
    EXPECT_EQ(system.find("## contexto/fijado.md"), std::string::npos) << system;
  }
}

TEST_F(AutomationStepRunTest, AReferenceToNoRunningAgentStepIsRefused) {
  const Json ref = running_step(false);
  const std::string steps = "/api/projects/" + project_ + "/automations/runs/" + ref["runId"].get<std::string>() + "/steps/0";
  ASSERT_EQ(client_->post(steps + "/result", {{"ok", true}, {"tools", 0}}).status, 204);
  struct Case {
    Json automation;
    int status;
  };
  const std::vector<Case> cases = {
      {ref, 409},  // the step is over
      {{{"projectId", project_}, {"runId", "nada"}, {"step", 0}}, 404},
      {{{"projectId", project_}, {"runId", ref["runId"]}, {"step", 3}}, 404},
      {{{"projectId", project_}, {"runId", ref["runId"]}}, 400},
  };
  for (const Case& c : cases) {
    Json body = request();
    body["automation"] = c.automation;
    EXPECT_EQ(client_->post("/api/agent/runs", body).status, c.status) << c.automation.dump();
  }
}

}  // namespace
}  // namespace quillory::backend

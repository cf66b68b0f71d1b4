// Automations through the real core-engine process: definitions, runs and their steps,
// the pending list, the webhook address (served without the token on a port of its own
// that survives restarts) and files arriving in a watched folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine_process.h"
#include "event_follower.h"
#include "test_support/temp_dir.h"

namespace quillory::backend::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Drives one engine process over HTTP on a private home folder that already holds the project
// "Proyecto". The tests play the part of the application: they start a step, do its work
// themselves where needed, and report the result. Each test gets a new fixture, so no automation
// or run carries over from one test to the next.
class AutomationProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    launch();
    auto reply = call("POST", "/api/projects",
                      Json{{"path", (home_.path() / "proyecto").string()}, {"create", true}, {"name", "Proyecto"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The id is chosen by the engine, so the automation routes in base_ can only be built after
    // this reply.
    project_ = Json::parse(reply.body)["project"]["id"];
    base_ = "/api/projects/" + project_ + "/automations";
  }

  // A status of 0 means that no HTTP answer came back. json() turns an empty body, as in a 204
  // reply, into a null value instead of a parse error.
  struct Reply {
    int status = 0;
    std::string body;
    Json json() const { return body.empty() ? Json() : Json::parse(body); }
  };
  Reply call(const std::string& method, const std::string& path, const std::optional<Json>& body = std::nullopt,
             bool with_token = true) {
    // A hand-built request lets this one helper send any method, with or without a body or token.
    httplib::Request request;
    request.method = method;
    request.path = path;
    // This assignment replaces the whole header map, so it has to come before Content-Type is
    // added below.
    if (with_token) request.headers = {{"X-Auth-Token", engine_->token()}};
    if (body) {
      request.body = body->dump();
      request.set_header("Content-Type", "application/json");
    }
    auto result = client_->send(request);
    if (!result) return {};
    return {result->status, result->body};
  }
  fs::path root() const { return home_.path() / "proyecto"; }
  // A fresh process on the same home, as after quitting and opening the application.
  void launch() {
    // The old process must be gone before the new one starts, since both use the same home folder.
    // Resetting first runs its destructor, which waits for the exit; assigning directly would
    // start the second process while the first still ran.
    engine_.reset();
    engine_ = std::make_unique<EngineProcess>(home_.path());
    ASSERT_TRUE(engine_->wait_healthy());
    // Each launch picks its own port, so the client has to be rebuilt together with the engine.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", engine_->port());
    // Paths go out exactly as the tests spell them, including their query strings.
    client_->set_url_encode(false);
    client_->set_read_timeout(10s);
  }
  // The webhook address of automation `id` split into its port and path.
  std::pair<int, std::string> webhook_of(const Json& info) {
    const std::string url = info.value("url", "");
    const std::string prefix = "http://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0) return {0, url};
    const auto slash = url.find('/', prefix.size());
    return {std::stoi(url.substr(prefix.size(), slash - prefix.size())), url.substr(slash)};
  }

  // A valid three-step definition that the tests change to suit their case. The steps form a
  // chain: the agent step reads the trigger's file, the pdf step takes the document of the step
  // before it, and the email attaches that PDF. Empty lists are written as Json::array() because
  // empty braces would give null.
  static Json report_automation() {
    return {{"name", "Informe"},
            {"enabled", true},
            {"trigger", {{"type", "file"}, {"folder", "entrada"}, {"on", "created"}, {"kinds", {"docx"}}}},
            {"conditions", Json::array()},
            {"steps",
             {{{"type", "agent"}, {"source", "trigger"}, {"output", "documentos/{{file.name}}-resumen.docx"},
               {"instruction", "Resume {{file.name}}"}, {"contextFiles", Json::array()}, {"research", false}},
              {{"type", "pdf"}, {"source", "previous"}},
              {{"type", "email"}, {"provider", "smtp"}, {"to", {"ana@example.com"}}, {"cc", Json::array()},
               {"subject", "Informe {{date}}"}, {"body", "Adjunto {{pdf}}"}, {"attach", "pdf"}}}}};
  }

  // Members are destroyed in reverse order, so the client and the engine are gone before this
  // folder is removed. Declared after engine_, it would be deleted under a running process.
  TempDir home_;
  std::unique_ptr<EngineProcess> engine_;
  std::unique_ptr<httplib::Client> client_;
  std::string project_;
  std::string base_;
};

TEST_F(AutomationProcessTest, EveryAutomationRouteNeedsTheToken) {
  // The ids a1 and r1 don't exist. A 401 rather than a 404 for them shows that the token is
  // checked before anything is looked up.
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"GET", base_},
      {"POST", base_},
      {"PUT", base_ + "/a1"},
      {"DELETE", base_ + "/a1"},
      {"POST", base_ + "/a1/run"},
      {"GET", base_ + "/runs?limit=5"},
      {"POST", base_ + "/runs/r1/steps/0/start"},
      {"POST", base_ + "/runs/r1/steps/0/result"},
      {"POST", base_ + "/runs/r1/steps/0/skip"},
      {"POST", base_ + "/runs/r1/stop"},
      {"GET", base_ + "/a1/webhook"},
      {"POST", base_ + "/a1/webhook/regenerate"},
      {"GET", "/api/automations/pending"},
  };
  for (const auto& [method, path] : routes) {
    // GET and DELETE go without a body, the others with an empty object. The final false leaves
    // the token out.
    const Reply reply = call(method, path, method == "GET" || method == "DELETE" ? std::nullopt : std::optional(Json::object()), false);
    EXPECT_EQ(reply.status, 401) << method << " " << path;
  }
}

TEST_F(AutomationProcessTest, ADefinitionRunsStepByStepUntilItCompletes) {
  // The file has to exist before the run is requested: a run on a file that isn't there is
  // answered with 404.
  write_text(root() / "entrada" / "carta.docx", "docx");
  const Reply created = call("POST", base_, report_automation());
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string id = created.json()["id"];
  EXPECT_EQ(created.json()["trigger"]["type"], "file");

  // PUT takes a whole definition, so the test sends the full automation with only its name
  // changed. The list must then still hold one entry, which shows that the update replaced it
  // rather than added another.
  Json renamed = report_automation();
  renamed["name"] = "Informe semanal";
  ASSERT_EQ(call("PUT", base_ + "/" + id, renamed).status, 200);
  const Json listed = call("GET", base_).json()["automations"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "Informe semanal");

  ASSERT_EQ(call("POST", base_ + "/" + id + "/run", Json{{"test", false}, {"file", "entrada/carta.docx"}}).status, 200);
  Json runs = call("GET", base_ + "/runs?limit=10&automation=" + id).json()["runs"];
  ASSERT_EQ(runs.size(), 1u);
  const std::string run = runs[0]["id"];
  // Asking for a run only prepares it. It stays pending until its first step is started.
  EXPECT_EQ(runs[0]["status"], "pending");
  EXPECT_EQ(runs[0]["reason"], "manual");
  EXPECT_EQ(runs[0]["triggerFile"], "entrada/carta.docx");
  // An automation id that matches nothing gives an empty list, not an error.
  EXPECT_TRUE(call("GET", base_ + "/runs?automation=otra").json()["runs"].empty());

  Json pending = call("GET", "/api/automations/pending").json()["pending"];
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["projectId"], project_);
  EXPECT_EQ(pending[0]["projectName"], "Proyecto");
  EXPECT_EQ(pending[0]["automationName"], "Informe semanal");

  const std::string steps = base_ + "/runs/" + run + "/steps/";
  // Steps go strictly in order: step 1 can't start while step 0 is still waiting.
  EXPECT_EQ(call("POST", steps + "1/start").status, 409);
  const Json agent = call("POST", steps + "0/start").json()["step"];
  // Starting a step returns it with its placeholders filled in. For entrada/carta.docx,
  // {{file.name}} is "carta", without folder or extension, so the output becomes
  // documentos/carta-resumen.docx. The source "trigger" has turned into the base path.
  EXPECT_EQ(agent, Json({{"type", "agent"},
                         {"base", "entrada/carta.docx"},
                         {"output", "documentos/carta-resumen.docx"},
                         {"instruction", "Resume carta.docx"}}));
  EXPECT_EQ(call("GET", "/api/automations/pending").json()["pending"][0]["run"]["status"], "running");
  // The test stands in for the agent here and writes the document that the step was to produce.
  write_text(root() / "documentos" / "carta-resumen.docx", "hecho");
  EXPECT_EQ(call("POST", steps + "0/result", Json{{"ok", true}, {"tools", 2}, {"stopReason", "end_turn"}}).status, 204);
  // A step takes one result per start, so a repeated report is a conflict and can't overwrite the
  // first.
  EXPECT_EQ(call("POST", steps + "0/result", Json{{"ok", true}}).status, 409);

  const Json pdf = call("POST", steps + "1/start").json()["step"];
  // The source "previous" has become the output of step 0, and the PDF gets the same path with its
  // extension changed.
  EXPECT_EQ(pdf, Json({{"type", "pdf"}, {"source", "documentos/carta-resumen.docx"}, {"pdf", "documentos/carta-resumen.pdf"}}));
  // A failure report is itself accepted with 204. It is the run that turns to failed, with the
  // message kept on the step.
  EXPECT_EQ(call("POST", steps + "1/result", Json{{"ok", false}, {"error", "No hay un documento abierto para pasar a PDF."}}).status, 204);
  runs = call("GET", base_ + "/runs").json()["runs"];
  EXPECT_EQ(runs[0]["status"], "failed");
  EXPECT_EQ(runs[0]["steps"][1]["error"], "No hay un documento abierto para pasar a PDF.");
  // A failed run isn't final: starting the failed step again resumes it with the same paths, and
  // the finished step 0 isn't repeated.
  EXPECT_EQ(call("POST", steps + "1/start").json()["step"]["pdf"], "documentos/carta-resumen.pdf");  // retry
  EXPECT_EQ(call("POST", steps + "1/result", Json{{"ok", true}}).status, 204);

  const Json email = call("POST", steps + "2/start").json()["step"];
  EXPECT_EQ(email["to"], Json({"ana@example.com"}));
  // Both {{pdf}} in the body and the attach value "pdf" resolve to the file from step 1, so that
  // step must have finished first.
  EXPECT_EQ(email["body"], "Adjunto documentos/carta-resumen.pdf");
  EXPECT_EQ(email["attachments"], Json({"documentos/carta-resumen.pdf"}));
  // An email step reports a decision instead of the ok flag that the other steps use.
  EXPECT_EQ(call("POST", steps + "2/result", Json{{"decision", "sent"}, {"messageId", "<1@x>"}}).status, 204);

  runs = call("GET", base_ + "/runs").json()["runs"];
  EXPECT_EQ(runs[0]["status"], "completed");
  // The tool count is the one reported with step 0's result. It has outlived the failure and retry
  // of the step after it.
  EXPECT_EQ(runs[0]["steps"][0]["tools"], 2);
  EXPECT_EQ(runs[0]["steps"][0]["output"]["document"], "documentos/carta-resumen.docx");
  EXPECT_TRUE(call("GET", "/api/automations/pending").json()["pending"].empty());

  // Skip and stop on a second run; deleting keeps the history.
  ASSERT_EQ(call("POST", base_ + "/" + id + "/run", Json{{"test", true}, {"file", "entrada/carta.docx"}}).status, 200);
  // With a limit of 1 the list gives the newest run, not the completed one from before. The skip
  // and stop below depend on that order.
  const std::string second = call("GET", base_ + "/runs?limit=1").json()["runs"][0]["id"];
  EXPECT_EQ(call("POST", base_ + "/runs/" + second + "/steps/0/skip").status, 204);
  EXPECT_EQ(call("POST", base_ + "/runs/" + second + "/stop").status, 204);
  // A stopped run is finished, so stopping it again is a conflict.
  EXPECT_EQ(call("POST", base_ + "/runs/" + second + "/stop").status, 409);
  EXPECT_EQ(call("DELETE", base_ + "/" + id).status, 204);
  EXPECT_TRUE(call("GET", base_).json()["automations"].empty());
  // Both runs, the completed and the stopped one, are still listed although their automation is
  // gone.
  EXPECT_EQ(call("GET", base_ + "/runs").json()["runs"].size(), 2u);
}

TEST_F(AutomationProcessTest, BadRequestsGetClearErrors) {
  Json bad = report_automation();
  // The steps are left as they were, so the first one now refers to a trigger file that a manual
  // trigger doesn't have. The "card" in the reply names the part of the definition at fault.
  bad["trigger"] = {{"type", "manual"}};
  Reply reply = call("POST", base_, bad);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.json()["card"], "steps[0]");  // source "trigger" needs a file trigger
  EXPECT_FALSE(reply.json()["message"].get<std::string>().empty());

  bad = report_automation();
  bad["name"] = "";
  EXPECT_EQ(call("POST", base_, bad).json()["card"], "name");

  // The cases below need one valid automation, so that each fails for its own reason and not
  // because the id is unknown.
  const std::string id = call("POST", base_, report_automation()).json()["id"];
  struct Case {
    std::string method;
    std::string path;
    std::optional<Json> body;
    int status;
  };
  // Malformed input gives 400, unknown things give 404, and a request that doesn't fit the
  // automation's kind gives 409, as with the webhook of a file automation. Step "x" of the unknown
  // run "nada" gives 400 while its step 0 gives 404, so the step number is checked before the run
  // is looked up. A run with no file is refused because this automation's trigger is a file.
  const std::vector<Case> cases = {
      {"GET", base_ + "/runs?limit=abc", std::nullopt, 400},
      {"GET", base_ + "/runs?limit=0", std::nullopt, 400},
      {"POST", base_ + "/" + id + "/run", Json{{"test", "sí"}}, 400},
      {"POST", base_ + "/" + id + "/run", Json{{"file", "../fuera.docx"}}, 400},
      {"POST", base_ + "/" + id + "/run", Json{{"file", "entrada/no-existe.docx"}}, 404},
      {"POST", base_ + "/nada/run", Json::object(), 404},
      {"POST", base_ + "/runs/nada/steps/0/start", std::nullopt, 404},
      {"POST", base_ + "/runs/nada/steps/x/start", std::nullopt, 400},
      {"GET", base_ + "/" + id + "/webhook", std::nullopt, 409},
      {"POST", base_ + "/" + id + "/run", Json{{"test", true}}, 400},
      {"GET", "/api/projects/otro/automations", std::nullopt, 404},
  };
  for (const Case& c : cases) {
    reply = call(c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path << " " << reply.body;
    // Whatever the status, the body is JSON with a message that can be shown to the user.
    EXPECT_FALSE(reply.json().value("message", "").empty()) << c.path;
  }
}

TEST_F(AutomationProcessTest, AWebhookNoticePreparesARunAndIsAnnounced) {
  Json hook = report_automation();
  hook["trigger"] = {{"type", "webhook"}};
  // The placeholders name fields of the notice, so the output path and the instruction are only
  // known once a notice has arrived.
  hook["steps"] = {{{"type", "agent"}, {"output", "documentos/{{evento.empresa}}.docx"}, {"instruction", "Hola {{evento.nombre}}"}}};
  const std::string id = call("POST", base_, hook).json()["id"];
  const Json info = call("GET", base_ + "/" + id + "/webhook").json();
  const auto [port, path] = webhook_of(info);
  ASSERT_GT(port, 0) << info;
  // The webhook listener has a port apart from the API's, so another system can be given this
  // address without reaching the API.
  EXPECT_NE(port, engine_->port());
  ASSERT_EQ(path.rfind("/api/hooks/", 0), 0u) << path;
  // The last part of the path is a secret of 64 characters. It stands in for the token on this
  // port.
  EXPECT_EQ(path.size(), std::string("/api/hooks/").size() + 64);
  // Before the first notice there are no known fields and no time of arrival, and the time is left
  // out rather than sent as null.
  EXPECT_TRUE(info["lastFields"].empty());
  EXPECT_FALSE(info.contains("lastReceivedAt"));
  EXPECT_FALSE(info.contains("notice"));

  // The follower is opened before the notice is posted, so that it is there to hear the
  // announcement.
  EventFollower follower(engine_->port(), engine_->token());
  httplib::Client outsider("127.0.0.1", port);
  auto notice = outsider.Post(path.c_str(), R"({"nombre":"Ana","empresa":"ACME"})", "application/json");
  // The result is empty when no answer arrived, so it has to be checked before it is dereferenced.
  // The later requests in this test follow the same pattern.
  ASSERT_TRUE(notice);
  // The 202 says that the notice was accepted and a run prepared; none of its steps has been
  // carried out yet.
  EXPECT_EQ(notice->status, 202) << notice->body;
  const auto event = follower.wait_for([](const Json& e) { return e.value("type", "") == "automation.run"; });
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["status"], "pending");
  EXPECT_EQ((*event)["reason"], "webhook");

  const Json pending = call("GET", "/api/automations/pending").json()["pending"];
  ASSERT_EQ(pending.size(), 1u);
  // The pending list shows the names of the fields but not their values. They come sorted,
  // although the notice sent "nombre" first.
  EXPECT_EQ(pending[0]["run"]["event"]["fields"], Json({"empresa", "nombre"}));
  const Json step = call("POST", base_ + "/runs/" + pending[0]["run"]["id"].get<std::string>() + "/steps/0/start").json()["step"];
  // The values were kept with the run: "ACME" and "Ana" from the notice fill the placeholders when
  // the step starts.
  EXPECT_EQ(step["output"], "documentos/ACME.docx");
  EXPECT_EQ(step["instruction"], "Hola Ana");
  const Json after = call("GET", base_ + "/" + id + "/webhook").json();
  EXPECT_EQ(after["lastFields"], Json({"empresa", "nombre"}));
  EXPECT_TRUE(after.contains("lastReceivedAt"));

  // Wrong or retired secrets look like any unknown address; bodies are bounded.
  std::string wrong = path;
  // Changing just the last character, to a different one in either case, keeps the length right,
  // so only the secret itself is wrong.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  for (const std::string& target : {wrong, std::string("/api/hooks/x"), path + "/more"}) {
    auto reply = outsider.Post(target.c_str(), "{}", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404) << target;
  }
  // These 71,680 spaces are over the size limit, and the answer is about the size, not about the
  // missing JSON.
  auto huge = outsider.Post(path.c_str(), std::string(70 * 1024, ' '), "application/json");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  // An array is valid JSON, but a notice has to be an object with named fields.
  auto not_json = outsider.Post(path.c_str(), "[1]", "application/json");
  ASSERT_TRUE(not_json);
  EXPECT_EQ(not_json->status, 400);
  // A page that rebinds a name of its own to this computer is refused.
  auto rebound = outsider.Post(path.c_str(), {{"Host", "evil.example:" + std::to_string(port)}}, "{}", "application/json");
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);

  const std::string fresh = call("POST", base_ + "/" + id + "/webhook/regenerate").json()["url"];
  EXPECT_NE(fresh, info["url"]);
  // A new secret changes the path only. The port stays, and the old path stops working at once.
  EXPECT_EQ(webhook_of(Json{{"url", fresh}}).first, port);
  auto retired = outsider.Post(path.c_str(), "{}", "application/json");
  ASSERT_TRUE(retired);
  EXPECT_EQ(retired->status, 404);
  // Nothing else is served without the token: not the API on the webhook port, not the
  // notice route on the API's port.
  auto listing = outsider.Get(base_.c_str());
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->status, 404);
  httplib::Client api_outsider("127.0.0.1", engine_->port());
  // On the API's port the token check covers the notice path too, so even the current secret gives
  // 401 there.
  for (const std::string& target : {base_, webhook_of(Json{{"url", fresh}}).second}) {
    auto reply = api_outsider.Post(target.c_str(), "{}", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 401) << target;
  }
}

TEST_F(AutomationProcessTest, TheWebhookAddressStaysAcrossRestartsAndMovesWithANoticeWhenItsPortIsTaken) {
  Json hook = report_automation();
  hook["trigger"] = {{"type", "webhook"}};
  hook["conditions"] = Json::array();
  hook["steps"] = {{{"type", "agent"}, {"output", "documentos/aviso.docx"}, {"instruction", "Hola"}}};
  const std::string id = call("POST", base_, hook).json()["id"];
  const std::string webhook = base_ + "/" + id + "/webhook";
  const Json first = call("GET", webhook).json();
  const int api_port = engine_->port();

  launch();
  // The API's port has changed with the restart, so an unchanged webhook address can't come from
  // simply reusing the same port.
  ASSERT_NE(engine_->port(), api_port);
  const Json again = call("GET", webhook).json();
  EXPECT_EQ(again["url"], first["url"]);
  EXPECT_FALSE(again.contains("notice"));
  const auto [port, path] = webhook_of(again);
  httplib::Client outsider("127.0.0.1", port);
  // The address must also work after the restart, not just be reported unchanged.
  auto delivered = outsider.Post(path.c_str(), R"({"nombre":"Ana"})", "application/json");
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->status, 202);

  // Another program holds the port while the application is closed.
  engine_.reset();
  // This socket plays the other program. It is opened after the engine has exited, because the
  // engine's own listener held the port until then.
  const int squatter = ::socket(AF_INET, SOCK_STREAM, 0);
  int reuse = 1;  // the notice just delivered may leave the port in TIME_WAIT
  ::setsockopt(squatter, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening is needed as well as binding: on Linux two sockets that both set SO_REUSEADDR may
  // bind the same port as long as neither is listening.
  ASSERT_EQ(::listen(squatter, 1), 0);
  launch();
  const Json moved = call("GET", webhook).json();
  const auto [new_port, new_path] = webhook_of(moved);
  EXPECT_NE(new_port, port);
  // Only the port moves. The secret stays, so the user just has to replace the address in the
  // other system.
  EXPECT_EQ(new_path, path);
  // The user is told both ports, the lost one and the new one, in the exact words checked here.
  EXPECT_EQ(moved.value("notice", ""), "El puerto " + std::to_string(port) +
                                           " de los avisos estaba ocupado por otro programa; desde ahora llegan por el "
                                           "puerto " + std::to_string(new_port) +
                                           ". Pega la dirección nueva en el otro sistema.");
  // The new port is kept from then on, even once the old one is free again.
  ::close(squatter);
  launch();
  const Json kept = call("GET", webhook).json();
  EXPECT_EQ(kept["url"], moved["url"]);
  // The notice belongs to the move itself and is gone after the next start.
  EXPECT_FALSE(kept.contains("notice"));
}

TEST_F(AutomationProcessTest, DeeplyNestedNoticesAreRefusedAndTheServiceStaysUp) {
  Json hook = report_automation();
  hook["trigger"] = {{"type", "webhook"}};
  hook["steps"] = {{{"type", "agent"}, {"output", "documentos/aviso.docx"}, {"instruction", "Resume el aviso"}}};
  const std::string id = call("POST", base_, hook).json()["id"];
  const auto [port, path] = webhook_of(call("GET", base_ + "/" + id + "/webhook").json());
  ASSERT_GT(port, 0);
  // The object around the arrays counts as a level too. nested(63) is 64 levels deep and accepted,
  // nested(64) is 65 and refused.
  const auto nested = [](int depth) {
    return "{\"datos\":" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
  };
  struct Case {
    std::string body;
    int status;
    std::string message;
  };
  const std::string too_deep = "El aviso anida demasiados niveles (como mucho 64).";
  // The unclosed run of brackets gets the same message as the balanced ones, so the depth is
  // judged before the text is known to be valid JSON. nested(100000) is 200,010 bytes long and
  // fails on size first.
  const std::vector<Case> cases = {
      {nested(64), 400, too_deep},
      {nested(20000), 400, too_deep},
      {nested(30000), 400, too_deep},                        // 60 KB, the most the size cap lets in
      {std::string(60000, '['), 400, too_deep},
      {nested(100000), 413, "El aviso es demasiado grande."},  // refused before it is read
  };
  httplib::Client outsider("127.0.0.1", port);
  for (const Case& c : cases) {
    auto reply = outsider.Post(path.c_str(), c.body, "application/json");
    // An empty result here would mean that the connection was lost without any answer, as when the
    // process dies while parsing.
    ASSERT_TRUE(reply) << c.body.size() << " bytes: the service went down";
    EXPECT_EQ(reply->status, c.status) << c.body.size();
    EXPECT_EQ(Json::parse(reply->body)["message"], c.message) << c.body.size();
  }
  auto fine = outsider.Post(path.c_str(), nested(63), "application/json");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->status, 202) << fine->body;
  // One pending run, from the accepted notice: the refused ones have left nothing behind.
  EXPECT_EQ(call("GET", "/api/automations/pending").json()["pending"].size(), 1u);
}

TEST_F(AutomationProcessTest, AFileArrivingInTheWatchedFolderPreparesARun) {
  // The folder is made before the automation, so that it is already there when watching begins.
  fs::create_directories(root() / "entrada");
  Json watch = report_automation();
  watch["trigger"] = {{"type", "file"}, {"folder", "entrada"}, {"on", "created"}, {"kinds", {"pdf"}}};
  watch["steps"] = {{{"type", "move"}, {"source", "trigger"}, {"to", "procesadas"}}};
  ASSERT_EQ(call("POST", base_, watch).status, 200);

  EventFollower follower(engine_->port(), engine_->token());
  // The file of the wrong kind is written first. If the filter let it through, it would show up as
  // a second run or as the trigger file.
  write_text(root() / "entrada" / "otra.docx", "no es pdf");
  write_text(root() / "entrada" / "factura.pdf", "pdf");
  const auto event = follower.wait_for([](const Json& e) { return e.value("type", "") == "automation.run"; });
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["reason"], "file");
  const Json runs = call("GET", base_ + "/runs").json()["runs"];
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["triggerFile"], "entrada/factura.pdf");

  // The engine carries out a move step itself. The start call therefore returns an empty object
  // instead of a step to perform, and the run is complete without a result being reported.
  EXPECT_EQ(call("POST", base_ + "/runs/" + runs[0]["id"].get<std::string>() + "/steps/0/start").json(), Json::object());
  EXPECT_TRUE(fs::exists(root() / "procesadas" / "factura.pdf"));
  EXPECT_EQ(call("GET", base_ + "/runs").json()["runs"][0]["status"], "completed");
}

}  // namespace
}  // namespace quillory::backend::testing

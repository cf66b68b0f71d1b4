#include "automations/automation_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "core/api_error.h"
#include "test_support/temp_dir.h"

namespace quillory::backend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_text;

class AutomationEngineTest : public ::testing::Test {
 protected:
  AutomationEngineTest()
      : db_(dir_.path() / "quillory.db"), projects_(db_), secrets_(dir_.path() / "secrets.json") {
    fs::create_directories(dir_.path() / "p1" / "entrada");
    fs::create_directories(dir_.path() / "p2");
    project_ = projects_.add(fs::canonical(dir_.path() / "p1").string(), "Uno").id;
    other_ = projects_.add(fs::canonical(dir_.path() / "p2").string(), "Dos").id;
    write_text(root() / "entrada" / "viejo.docx", "ya estaba");
    subscription_ = events_.subscribe();
    make_engine();
  }

  void make_engine(AutomationLimits limits = {}) {
    engine_.reset();
    engine_ = std::make_unique<AutomationEngine>(db_, projects_, events_, secrets_, [this] { return now_.load(); }, limits);
  }
  fs::path root() const { return dir_.path() / "p1"; }

  static Json file_automation(const char* on = "created") {
    return {{"name", "Entrada"},
            {"trigger", {{"type", "file"}, {"folder", "entrada"}, {"on", on}, {"kinds", {"docx"}}}},
            {"steps", {{{"type", "agent"}, {"output", "entrada/resumen.docx"}, {"instruction", "Resume"}}}}};
  }
  static Json webhook_automation() {
    return {{"name", "Aviso"},
            {"trigger", {{"type", "webhook"}}},
            {"conditions", {{{"field", "evento.empresa"}, {"op", "exists"}}}},
            {"steps", {{{"type", "agent"}, {"output", "documentos/{{evento.empresa}}.docx"}, {"instruction", "Hola"}}}}};
  }
  Json runs(const std::string& automation = {}) {
    return engine_->runs(project_, 100, automation.empty() ? std::nullopt : std::optional(automation))["runs"];
  }
  // The "automation.run" events published since the last call.
  std::vector<Json> events() {
    std::vector<Json> out;
    while (auto event = subscription_->next(0ms)) out.push_back(*event);
    return out;
  }
  std::string secret_of(const std::string& id) {
    const std::string url = engine_->webhook_info(project_, id, "http://127.0.0.1:1")["url"];
    return url.substr(url.rfind('/') + 1);
  }

  TempDir dir_;
  Database db_;
  ProjectsRepo projects_;
  EventBus events_;
  SecretStore secrets_;
  std::shared_ptr<EventSubscription> subscription_;
  std::atomic<TimePoint> now_{std::chrono::system_clock::from_time_t(1800000000)};
  std::unique_ptr<AutomationEngine> engine_;
  std::string project_;
  std::string other_;
};

TEST_F(AutomationEngineTest, DefinitionsAreStoredUpdatedAndLimitedPerProject) {
  const Json created = engine_->create(project_, file_automation());
  const std::string id = created["id"];
  EXPECT_EQ(created["enabled"], true);
  EXPECT_EQ(created["createdAt"], created["updatedAt"]);
  now_ = now_.load() + 1min;
  Json changed = file_automation();
  changed["name"] = "Otra";
  changed["enabled"] = false;
  const Json updated = engine_->update(project_, id, changed);
  EXPECT_EQ(updated["name"], "Otra");
  EXPECT_NE(updated["updatedAt"], created["updatedAt"]);
  EXPECT_EQ(engine_->list(project_)["automations"][0], updated);
  EXPECT_TRUE(engine_->list(other_)["automations"].empty());

  for (int i = 1; i < 30; ++i) engine_->create(project_, file_automation());
  try {
    engine_->create(project_, file_automation());
    FAIL() << "the 31st automation was accepted";
  } catch (const ApiError& error) {
    EXPECT_EQ(error.status(), 409);
  }
  EXPECT_EQ(engine_->create(other_, file_automation())["name"], "Entrada");
  try {
    engine_->update(project_, "nope", file_automation());
    FAIL();
  } catch (const ApiError& error) {
    EXPECT_EQ(error.status(), 404);
  }
}

TEST_F(AutomationEngineTest, ArrivingFilesPrepareRunsOnceAndChangesOnlyWhenAsked) {
  const std::string created_only = engine_->create(project_, file_automation("created"))["id"];
  const std::string on_change = engine_->create(project_, file_automation("created_or_changed"))["id"];
  events();

  write_text(root() / "entrada" / "nuevo.docx", "1");
  engine_->file_changed(project_, "entrada/nuevo.docx");
  engine_->file_changed(project_, "entrada/nuevo.docx");  // nothing changed since
  EXPECT_EQ(runs(created_only).size(), 1u);
  EXPECT_EQ(runs(on_change).size(), 1u);
  EXPECT_EQ(runs(created_only)[0]["triggerFile"], "entrada/nuevo.docx");
  EXPECT_EQ(runs(created_only)[0]["reason"], "file");
  const auto announced = events();
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_EQ(announced[0]["type"], "automation.run");
  EXPECT_EQ(announced[0]["status"], "pending");
  EXPECT_EQ(announced[0]["reason"], "file");

  // An existing file that changes: only the automation that asked for changes, and not
  // while its earlier run for that file still waits at the first step.
  fs::last_write_time(root() / "entrada" / "viejo.docx", fs::file_time_type::clock::now() + 1h);
  engine_->file_changed(project_, "entrada/viejo.docx");
  EXPECT_EQ(runs(created_only).size(), 1u);
  EXPECT_EQ(runs(on_change).size(), 2u);
  fs::last_write_time(root() / "entrada" / "viejo.docx", fs::file_time_type::clock::now() + 2h);
  engine_->file_changed(project_, "entrada/viejo.docx");
  EXPECT_EQ(runs(on_change).size(), 2u);

  // Other kinds, other folders and removed files prepare nothing.
  write_text(root() / "entrada" / "nota.md", "x");
  engine_->file_changed(project_, "entrada/nota.md");
  write_text(root() / "entrada" / "sub" / "x.docx", "x");
  engine_->file_changed(project_, "entrada/sub/x.docx");
  engine_->file_changed(project_, "entrada/borrado.docx");
  EXPECT_EQ(runs().size(), 3u);
}

TEST_F(AutomationEngineTest, PausedAutomationsConditionsAndOwnOutputsPrepareNothing) {
  Json paused = file_automation();
  paused["enabled"] = false;
  engine_->create(project_, paused);
  Json filtered = file_automation();
  filtered["conditions"] = {{{"field", "file.name"}, {"op", "starts_with"}, {"value", "factura"}}};
  const std::string filtered_id = engine_->create(project_, filtered)["id"];

  write_text(root() / "entrada" / "carta.docx", "x");
  engine_->file_changed(project_, "entrada/carta.docx");
  EXPECT_TRUE(runs().empty());
  write_text(root() / "entrada" / "Factura-1.docx", "x");
  engine_->file_changed(project_, "entrada/Factura-1.docx");
  ASSERT_EQ(runs().size(), 1u);

  // The run's own document lands in the watched folder: it must not start the automation again.
  Json with_output = file_automation();
  with_output["steps"][0]["output"] = "entrada/factura-resumen.docx";
  engine_->update(project_, filtered_id, with_output);
  const std::string run_id = runs()[0]["id"];
  const Json started = engine_->start_step(project_, run_id, 0);
  EXPECT_EQ(started["step"]["output"], "entrada/resumen.docx");  // prepared with the steps it was made with
  write_text(root() / "entrada" / "resumen.docx", "hecho");
  engine_->file_changed(project_, "entrada/resumen.docx");
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(AutomationEngineTest, WebhookNoticesNeedTheSecretAndPassTheConditions) {
  const std::string id = engine_->create(project_, webhook_automation())["id"];
  const std::string secret = secret_of(id);
  EXPECT_EQ(secret.size(), 64u);
  events();

  std::string wrong = secret;
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  EXPECT_FALSE(engine_->receive_notice(wrong, "{}", "application/json").found);
  EXPECT_FALSE(engine_->receive_notice("", "{}", "application/json").found);
  EXPECT_FALSE(engine_->receive_notice(secret + "0", "{}", "application/json").found);

  const NoticeOutcome refused = engine_->receive_notice(secret, R"({"nombre":"Ana"})", "application/json");
  EXPECT_TRUE(refused.found);
  EXPECT_EQ(refused.status, "omitted");
  EXPECT_EQ(refused.reason, "conditions");
  const NoticeOutcome accepted = engine_->receive_notice(secret, R"({"nombre":"Ana","empresa":"ACME"})", "application/json");
  EXPECT_EQ(accepted.status, "pending");
  const auto announced = events();
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_EQ(announced[0]["reason"], "conditions");
  EXPECT_EQ(announced[1]["status"], "pending");
  EXPECT_EQ(announced[1]["reason"], "webhook");

  const Json info = engine_->webhook_info(project_, id, "http://127.0.0.1:1");
  EXPECT_EQ(info["lastFields"], Json({"empresa", "nombre"}));
  EXPECT_TRUE(info.contains("lastReceivedAt"));
  const Json run = runs()[0];
  EXPECT_EQ(run["event"]["fields"], Json({"empresa", "nombre"}));
  // Field values fill the tokens but are never handed out with the run.
  EXPECT_EQ(run.dump().find("ACME"), std::string::npos);
  EXPECT_EQ(engine_->start_step(project_, run["id"], 0)["step"]["output"], "documentos/ACME.docx");

  // A new address retires the old one; a paused automation prepares nothing.
  const std::string fresh = engine_->regenerate_webhook(project_, id, "http://h:1")["url"];
  EXPECT_FALSE(engine_->receive_notice(secret, "{}", "").found);
  Json paused = webhook_automation();
  paused["enabled"] = false;
  engine_->update(project_, id, paused);
  EXPECT_EQ(engine_->receive_notice(fresh.substr(fresh.rfind('/') + 1), "{}", "").reason, "paused");
  // Leaving the webhook trigger retires the address too.
  engine_->update(project_, id, file_automation());
  EXPECT_FALSE(engine_->receive_notice(fresh.substr(fresh.rfind('/') + 1), "{}", "").found);
  EXPECT_THROW(engine_->webhook_info(project_, id, "http://h:1"), ApiError);
}

TEST_F(AutomationEngineTest, SecretsSurviveARestart) {
  const std::string id = engine_->create(project_, webhook_automation())["id"];
  const std::string secret = secret_of(id);
  make_engine();
  EXPECT_EQ(secret_of(id), secret);
  EXPECT_TRUE(engine_->receive_notice(secret, R"({"empresa":"x"})", "").found);
}

TEST_F(AutomationEngineTest, AStepRunningWhenTheServiceStoppedCanBeRetriedAfterwards) {
  const std::string id = engine_->create(project_, file_automation())["id"];
  engine_->prepare(project_, id, true, std::string("entrada/viejo.docx"));
  const std::string run_id = runs()[0]["id"];
  engine_->start_step(project_, run_id, 0);
  make_engine();
  EXPECT_EQ(runs()[0]["status"], "failed");
  EXPECT_FALSE(runs()[0]["steps"][0]["error"].get<std::string>().empty());
  EXPECT_TRUE(engine_->start_step(project_, run_id, 0).contains("step"));
}

TEST_F(AutomationEngineTest, SchedulesFireAtTheirTimeAndCatchUpWhenGuaranteed) {
  Json daily{{"name", "Diario"},
             {"trigger", {{"type", "schedule"}, {"every", "day"}, {"time", "08:00"}, {"guaranteed", false}}},
             {"steps", {{{"type", "agent"}, {"output", "documentos/{{date}}.docx"}, {"instruction", "x"}}}}};
  const TimePoint today = *latest_slot(daily["trigger"], now_.load()) + 24h;
  now_ = today - 1min;
  const std::string plain = engine_->create(project_, daily)["id"];
  daily["trigger"]["guaranteed"] = true;
  const std::string guaranteed = engine_->create(project_, daily)["id"];
  engine_->tick();
  EXPECT_TRUE(runs().empty());

  now_ = today + 2s;
  engine_->tick();
  engine_->tick();
  ASSERT_EQ(runs(plain).size(), 1u);
  EXPECT_EQ(runs(plain)[0]["reason"], "schedule");
  EXPECT_FALSE(runs(plain)[0]["scheduledFor"].get<std::string>().empty());
  EXPECT_EQ(runs(guaranteed).size(), 1u);

  // Off for three days: the guaranteed one is prepared once, late; the other is not.
  now_ = today + 3 * 24h + 3h;
  make_engine();
  engine_->tick();
  engine_->tick();
  EXPECT_EQ(runs(plain).size(), 1u);
  ASSERT_EQ(runs(guaranteed).size(), 2u);
  EXPECT_EQ(runs(guaranteed)[0]["reason"], "schedule_missed");
}

TEST_F(AutomationEngineTest, LimitsOmitAutomaticRunsAndRefuseTheUsersOwn) {
  make_engine(AutomationLimits{3, 2, std::chrono::seconds(300)});
  const std::string id = engine_->create(project_, file_automation())["id"];
  events();
  for (int i = 0; i < 3; ++i) {
    const std::string name = "entrada/n" + std::to_string(i) + ".docx";
    write_text(dir_.path() / "p1" / name, "x");
    engine_->file_changed(project_, name);
  }
  EXPECT_EQ(runs(id).size(), 2u);
  auto announced = events();
  ASSERT_EQ(announced.size(), 3u);
  EXPECT_EQ(announced[2]["status"], "omitted");
  EXPECT_EQ(announced[2]["reason"], "pending_limit");
  try {
    engine_->prepare(project_, id, true, std::string("entrada/viejo.docx"));
    FAIL() << "a third open run was prepared";
  } catch (const ApiError& error) {
    EXPECT_EQ(error.status(), 409);
  }

  // Stopping frees a place; the day's count of triggered runs is the next limit.
  engine_->stop_run(project_, runs(id)[0]["id"]);
  write_text(root() / "entrada" / "n3.docx", "x");
  engine_->file_changed(project_, "entrada/n3.docx");
  engine_->stop_run(project_, runs(id)[0]["id"]);
  events();
  write_text(root() / "entrada" / "n4.docx", "x");
  engine_->file_changed(project_, "entrada/n4.docx");
  announced = events();
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0]["reason"], "daily_limit");
  // The user's own runs do not count against the day.
  EXPECT_EQ(engine_->prepare(project_, id, true, std::string("entrada/viejo.docx"))["run"]["reason"], "test");
}

TEST_F(AutomationEngineTest, PendingListsOpenRunsOfRegisteredProjectsAndRemovalStopsThem) {
  Json manual{{"name", "A mano"}, {"trigger", {{"type", "file"}, {"folder", "entrada"}, {"kinds", {"docx"}}}},
              {"steps", {{{"type", "move"}, {"source", "trigger"}, {"to", "archivo"}}}}};
  const std::string here = engine_->create(project_, manual)["id"];
  const std::string there = engine_->create(other_, manual)["id"];
  engine_->prepare(project_, here, false, std::string("entrada/viejo.docx"));
  engine_->prepare(other_, there, false, std::nullopt);
  Json pending = engine_->pending()["pending"];
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0]["projectName"], "Uno");
  EXPECT_EQ(pending[0]["automationName"], "A mano");
  EXPECT_EQ(pending[0]["run"]["reason"], "manual");

  // The move is done by the backend itself: nothing for the page, the run completes.
  const std::string run_id = pending[0]["run"]["id"];
  EXPECT_EQ(engine_->start_step(project_, run_id, 0), Json::object());
  EXPECT_TRUE(fs::exists(root() / "archivo" / "viejo.docx"));
  EXPECT_EQ(runs()[0]["status"], "completed");
  EXPECT_EQ(runs()[0]["steps"][0]["output"]["moved"], "archivo/viejo.docx");

  // A move whose file is gone fails the step and says why.
  engine_->prepare(project_, here, false, std::nullopt);
  const std::string failing = engine_->pending()["pending"][1]["run"]["id"];
  EXPECT_EQ(engine_->start_step(project_, failing, 0), Json::object());
  EXPECT_EQ(runs()[0]["status"], "failed");
  EXPECT_FALSE(runs()[0]["steps"][0]["error"].get<std::string>().empty());

  projects_.remove(other_);
  pending = engine_->pending()["pending"];
  ASSERT_EQ(pending.size(), 1u);
  engine_->remove(project_, here);
  EXPECT_TRUE(engine_->pending()["pending"].empty());
  EXPECT_EQ(runs().size(), 2u);  // history stays
  EXPECT_EQ(runs()[0]["status"], "stopped");
}

}  // namespace
}  // namespace quillory::backend

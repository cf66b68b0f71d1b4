#include "automations/automation_engine.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "automations/definition.h"
#include "automations/matching.h"
#include "automations/step_preparation.h"
#include "automations/webhook.h"
#include "core/api_error.h"
#include "core/random_id.h"
#include "core/time_text.h"

namespace quillory::backend {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxRemembered = 2000;
constexpr const char* kInterrupted = "El paso quedó a medias al cerrarse la aplicación: vuelve a intentarlo.";
constexpr const char* kTooManyOpen = "Una automatización tiene demasiadas ejecuciones pendientes: termina o detén alguna.";

std::string secret_name(const std::string& project_id, const std::string& id) {
  return "automation.webhook." + project_id + "." + id;
}

std::string trigger_type(const Json& definition) {
  return definition.value("trigger", Json::object()).value("type", "");
}

std::optional<std::int64_t> slot_seconds(const Json& definition, TimePoint now) {
  const auto slot = latest_slot(definition.value("trigger", Json::object()), now);
  if (!slot) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(slot->time_since_epoch()).count();
}

// A run that is waiting at its first step for the same file adds nothing.
bool waiting_for(const RunRow& row, const std::string& trigger_file) {
  return row.run.value("triggerFile", "") == trigger_file && row.run.value("status", "") == "pending" &&
         next_step(row.run) == 0;
}

void log_failure(const char* what, const std::exception& error) {
  std::fprintf(stderr, "core-engine: automations: %s: %s\n", what, error.what());
}

}  // namespace

AutomationEngine::AutomationEngine(Database& db, ProjectsRepo& projects, EventBus& events, SecretStore& secrets,
                                   Clock clock, AutomationLimits limits)
    : repo_(db),
      projects_(projects),
      events_(events),
      secrets_(secrets),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })),
      limits_(limits) {
  // A step that was running when the service last stopped will never get its result:
  // left running, it would hold up every other run's main button.
  for (RunRow& run : repo_.open_runs()) {
    if (run.run.value("status", "") != "running") continue;
    fail_step(run.run, next_step(run.run), kInterrupted, clock_());
    repo_.save_run(run);
  }
  for (const AutomationRow& row : repo_.list_all()) {
    const std::string type = trigger_type(row.definition);
    if (type == "webhook") {
      if (auto secret = secrets_.get(secret_name(row.project_id, row.id))) webhook_secrets_[{row.project_id, row.id}] = *secret;
    } else if (type == "file") {
      watch_folder(row);
    }
  }
}

AutomationEngine::~AutomationEngine() { shutdown(); }

void AutomationEngine::start_scheduler() {
  scheduler_ = std::thread([this] {
    std::unique_lock lock(scheduler_mutex_);
    while (!stopping_) {
      lock.unlock();
      tick();
      lock.lock();
      // Slots fall on whole minutes.
      const auto now = std::chrono::system_clock::now();
      const auto next = std::chrono::floor<std::chrono::minutes>(now) + std::chrono::minutes(1) + std::chrono::milliseconds(200);
      scheduler_wake_.wait_until(lock, next, [this] { return stopping_; });
    }
  });
}

void AutomationEngine::shutdown() {
  {
    std::lock_guard lock(scheduler_mutex_);
    stopping_ = true;
  }
  scheduler_wake_.notify_all();
  if (scheduler_.joinable()) scheduler_.join();
}

Json AutomationEngine::automation_json(const AutomationRow& row) const {
  Json out = row.definition;
  out["id"] = row.id;
  out["createdAt"] = row.created_at;
  out["updatedAt"] = row.updated_at;
  return out;
}

AutomationRow AutomationEngine::require(const std::string& project_id, const std::string& id) {
  auto row = repo_.find(project_id, id);
  if (!row) throw not_found("La automatización no existe.");
  return *row;
}

RunRow AutomationEngine::require_run(const std::string& project_id, const std::string& run_id) {
  auto row = repo_.find_run(project_id, run_id);
  if (!row) throw not_found("La ejecución no existe.");
  return *row;
}

std::optional<PathResolver> AutomationEngine::resolver_for(const std::string& project_id) {
  const auto project = projects_.find(project_id);
  if (!project) return std::nullopt;
  try {
    return PathResolver(projects_.checked_root(*project));
  } catch (const ApiError&) {
    return std::nullopt;
  }
}

Json AutomationEngine::list(const std::string& project_id) {
  Json out = Json::array();
  for (const AutomationRow& row : repo_.list(project_id)) out.push_back(automation_json(row));
  return {{"automations", std::move(out)}};
}

Json AutomationEngine::create(const std::string& project_id, const Json& body) {
  Json definition = validate_definition(body);
  std::lock_guard lock(mutex_);
  if (repo_.count(project_id) >= kMaxAutomationsPerProject) {
    throw conflict("Un proyecto admite como mucho 30 automatizaciones.");
  }
  const TimePoint now = clock_();
  AutomationRow row;
  row.project_id = project_id;
  row.id = random_hex(8);
  row.definition = std::move(definition);
  row.created_at = iso_time(now);
  row.updated_at = row.created_at;
  // A schedule starts with the slots to come, not one already past.
  row.last_slot = slot_seconds(row.definition, now);
  repo_.insert(row);
  const std::string type = trigger_type(row.definition);
  if (type == "webhook") webhook_secret(project_id, row.id, false);
  if (type == "file") watch_folder(row);
  return automation_json(row);
}

Json AutomationEngine::update(const std::string& project_id, const std::string& id, const Json& body) {
  Json definition = validate_definition(body);
  std::lock_guard lock(mutex_);
  AutomationRow row = require(project_id, id);
  const TimePoint now = clock_();
  row.definition = std::move(definition);
  row.updated_at = iso_time(now);
  row.last_slot = slot_seconds(row.definition, now);
  repo_.update(row);
  const std::string type = trigger_type(row.definition);
  if (type == "webhook") webhook_secret(project_id, id, false);
  else forget_webhook(project_id, id);  // the old address must stop working
  if (type == "file") watch_folder(row);
  return automation_json(row);
}

void AutomationEngine::remove(const std::string& project_id, const std::string& id) {
  std::lock_guard lock(mutex_);
  require(project_id, id);
  // Its waiting runs stop; the history stays.
  for (RunRow& run : repo_.open_runs(project_id, id)) {
    ::quillory::backend::stop_run(run.run, clock_());
    save_and_announce(run);
  }
  repo_.erase(project_id, id);
  forget_webhook(project_id, id);
}

NoticeOutcome AutomationEngine::fire(const AutomationRow& row, const RunOrigin& origin, Json context, bool automatic) {
  const TimePoint now = clock_();
  if (automatic &&
      repo_.triggered_since(row.project_id, row.id, iso_time(local_day_start(now))) >= limits_.daily_runs) {
    announce("omitted", "daily_limit", row.project_id, row.id);
    return {true, "omitted", "daily_limit"};
  }
  if (repo_.open_runs(row.project_id, row.id).size() >= limits_.open_runs) {
    if (!automatic) throw conflict(kTooManyOpen);
    announce("omitted", "pending_limit", row.project_id, row.id);
    return {true, "omitted", "pending_limit"};
  }
  // The run keeps the steps it was prepared with, so later edits of the definition or
  // its removal do not change what it does.
  context["steps"] = row.definition.value("steps", Json::array());
  context["automationName"] = row.definition.value("name", "");
  RunRow run{row.project_id, random_hex(12), row.id, new_run("", row.id, row.definition, origin, now), std::move(context)};
  run.run["id"] = run.id;
  repo_.insert_run(run);
  announce("pending", origin.reason, run.project_id, run.automation_id, run.id);
  return {true, "pending", origin.reason};
}

Json AutomationEngine::prepare(const std::string& project_id, const std::string& id, bool test,
                               const std::optional<std::string>& file) {
  std::lock_guard lock(mutex_);
  const AutomationRow row = require(project_id, id);
  RunOrigin origin{test ? "test" : "manual", std::nullopt, std::nullopt, std::nullopt};
  if (file && !file->empty()) {
    auto resolver = resolver_for(project_id);
    if (!resolver) throw not_found("La carpeta del proyecto no existe.");
    struct stat st{};
    if (::stat(resolver->resolve(*file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      throw not_found("El archivo de la prueba no existe.");
    }
    origin.trigger_file = *file;
  } else if (trigger_type(row.definition) == "file" && test) {
    throw bad_request("Elige un archivo para la prueba.");
  }
  fire(row, origin, Json::object(), false);
  const auto runs = repo_.runs(project_id, 1, id);
  return {{"run", runs.empty() ? Json() : runs.front()}};
}

Json AutomationEngine::runs(const std::string& project_id, std::size_t limit, const std::optional<std::string>& automation_id) {
  return {{"runs", repo_.runs(project_id, limit, automation_id)}};
}

Json AutomationEngine::start_step(const std::string& project_id, const std::string& run_id, std::size_t index) {
  std::lock_guard lock(mutex_);
  RunRow row = require_run(project_id, run_id);
  const TimePoint now = clock_();
  begin_step(row.run, index, now);
  const Json steps = row.context.value("steps", Json::array());
  if (index >= steps.size()) throw not_found("La ejecución no tiene ese paso.");
  try {
    auto resolver = resolver_for(project_id);
    if (!resolver) throw StepFailure("La carpeta del proyecto no existe.");
    const Json earlier = row.run["steps"][index].value("output", Json::object());
    PreparedStep prepared = prepare_step(steps[index], token_values(row.run, index, row.context, now), *resolver, earlier);
    remember_outputs(row, prepared.output);
    if (prepared.step.is_null()) {
      complete_step(row.run, index, prepared.output, now);
      save_and_announce(row);
      return Json::object();
    }
    if (!prepared.output.empty()) row.run["steps"][index]["output"] = prepared.output;
    save_and_announce(row);
    return {{"step", prepared.step}};
  } catch (const StepFailure& failure) {
    fail_step(row.run, index, failure.what(), now);
    save_and_announce(row);
    return Json::object();
  }
}

void AutomationEngine::step_result(const std::string& project_id, const std::string& run_id, std::size_t index,
                                   const Json& result) {
  std::lock_guard lock(mutex_);
  RunRow row = require_run(project_id, run_id);
  record_result(row.run, index, result, clock_());
  save_and_announce(row);
}

Json AutomationEngine::agent_step(const std::string& project_id, const std::string& run_id, std::size_t index) {
  std::lock_guard lock(mutex_);
  const RunRow row = require_run(project_id, run_id);
  const Json steps = row.context.value("steps", Json::array());
  const Json run_steps = row.run.value("steps", Json::array());
  if (index >= steps.size() || index >= run_steps.size() || steps[index].value("type", "") != "agent") {
    throw not_found("La ejecución no tiene ese paso del asistente.");
  }
  if (run_steps[index].value("status", "") != "running") throw conflict("Ese paso de la automatización no está en curso.");
  return {{"step", steps[index]}, {"triggerFile", token_values(row.run, index, row.context, clock_()).file_path}};
}

void AutomationEngine::skip_step(const std::string& project_id, const std::string& run_id, std::size_t index) {
  std::lock_guard lock(mutex_);
  RunRow row = require_run(project_id, run_id);
  ::quillory::backend::skip_step(row.run, index, clock_());
  save_and_announce(row);
}

void AutomationEngine::stop_run(const std::string& project_id, const std::string& run_id) {
  std::lock_guard lock(mutex_);
  RunRow row = require_run(project_id, run_id);
  ::quillory::backend::stop_run(row.run, clock_());
  save_and_announce(row);
}

Json AutomationEngine::pending() {
  Json out = Json::array();
  std::map<std::string, std::optional<ProjectRow>> projects;
  for (const RunRow& row : repo_.open_runs()) {
    auto [it, added] = projects.try_emplace(row.project_id);
    if (added) it->second = projects_.find(row.project_id);
    if (!it->second) continue;  // a forgotten project keeps its runs for when it comes back
    const auto automation = repo_.find(row.project_id, row.automation_id);
    out.push_back({{"projectId", row.project_id},
                   {"projectName", it->second->name},
                   {"automationName", automation ? automation->definition.value("name", "")
                                                 : row.context.value("automationName", "")},
                   {"run", row.run}});
  }
  return {{"pending", std::move(out)}};
}

Json AutomationEngine::webhook_info(const std::string& project_id, const std::string& id, const std::string& base_url) {
  std::lock_guard lock(mutex_);
  const AutomationRow row = require(project_id, id);
  if (trigger_type(row.definition) != "webhook") throw conflict("Esta automatización no se dispara por webhook.");
  Json info{{"url", base_url + std::string(kWebhookPathPrefix) + webhook_secret(project_id, id, false)},
            {"lastFields", row.notice_fields}};
  if (!row.notice_at.empty()) info["lastReceivedAt"] = row.notice_at;
  return info;
}

Json AutomationEngine::regenerate_webhook(const std::string& project_id, const std::string& id, const std::string& base_url) {
  std::lock_guard lock(mutex_);
  const AutomationRow row = require(project_id, id);
  if (trigger_type(row.definition) != "webhook") throw conflict("Esta automatización no se dispara por webhook.");
  return {{"url", base_url + std::string(kWebhookPathPrefix) + webhook_secret(project_id, id, true)}};
}

NoticeOutcome AutomationEngine::receive_notice(std::string_view secret, std::string_view body, std::string_view content_type) {
  std::lock_guard lock(mutex_);
  // Every stored secret is compared in full, so the time taken says nothing about them.
  std::optional<FolderKey> owner;
  for (const auto& [key, known] : webhook_secrets_) {
    if (secrets_equal(known, secret)) owner = key;
  }
  if (!owner || !projects_.find(owner->first)) return {};
  const auto row = repo_.find(owner->first, owner->second);
  if (!row || trigger_type(row->definition) != "webhook") return {};

  const auto fields = parse_notice(body, content_type);
  if (!fields) throw bad_request("El aviso debe ser un objeto JSON o un formulario.");
  const TimePoint now = clock_();
  Json names = Json::array();
  Json values = Json::object();
  TriggerValues condition_values;
  for (const auto& [name, value] : *fields) {
    names.push_back(name);
    values[name] = value;
    condition_values["evento." + name] = value;
  }
  repo_.set_notice(row->project_id, row->id, iso_time(now), names);
  if (!row->definition.value("enabled", true)) {
    announce("omitted", "paused", row->project_id, row->id);
    return {true, "omitted", "paused"};
  }
  if (!conditions_pass(row->definition.value("conditions", Json::array()), condition_values)) {
    announce("omitted", "conditions", row->project_id, row->id);
    return {true, "omitted", "conditions"};
  }
  RunOrigin origin{"webhook", std::nullopt, std::nullopt, Json{{"receivedAt", iso_time(now)}, {"fields", names}}};
  return fire(*row, origin, Json{{"fields", std::move(values)}}, true);
}

void AutomationEngine::file_changed(const std::string& project_id, const std::string& relative) {
  try {
    std::lock_guard lock(mutex_);
    if (relative.empty()) return;
    const std::string folder = parent_folder(relative);
    const std::string name = base_name(relative);
    std::vector<AutomationRow> watching;
    for (AutomationRow& row : repo_.list(project_id)) {
      const Json trigger = row.definition.value("trigger", Json::object());
      if (trigger.value("type", "") == "file" && trigger.value("folder", "") == folder) watching.push_back(std::move(row));
    }
    if (watching.empty()) return;
    auto resolver = resolver_for(project_id);
    if (!resolver) return;
    struct stat st{};
    fs::path path;
    try {
      path = resolver->resolve(relative);
    } catch (const ApiError&) {
      return;
    }
    auto [snapshot, first_look] = snapshots_.try_emplace({project_id, folder});
    if (first_look) {
      // The folder appeared after the automations were loaded: what is in it is new.
      if (auto listed = read_folder(project_id, folder)) snapshot->second = std::move(*listed);
      snapshot->second.erase(name);
    }
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      snapshot->second.erase(name);
      return;
    }
    const std::int64_t modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const auto known = snapshot->second.find(name);
    const bool created = known == snapshot->second.end();
    const bool changed = !created && known->second != modified;
    snapshot->second[name] = modified;
    if (!created && !changed) return;

    const TriggerValues values{{"file.name", name}};
    for (const AutomationRow& row : watching) {
      const Json trigger = row.definition.value("trigger", Json::object());
      if (!file_matches_trigger(trigger, relative)) continue;
      if (!created && trigger.value("on", "created") != "created_or_changed") continue;
      if (!row.definition.value("enabled", true)) continue;
      // What this automation wrote itself does not start it again.
      if (produced_.contains({project_id, row.id, relative})) continue;
      if (!conditions_pass(row.definition.value("conditions", Json::array()), values)) continue;
      bool already_waiting = false;
      for (const RunRow& open : repo_.open_runs(project_id, row.id)) already_waiting = already_waiting || waiting_for(open, relative);
      if (already_waiting) continue;
      fire(row, RunOrigin{"file", relative, std::nullopt, std::nullopt}, Json::object(), true);
    }
  } catch (const std::exception& error) {
    log_failure("file event", error);
  }
}

void AutomationEngine::tick() {
  try {
    std::lock_guard lock(mutex_);
    const TimePoint now = clock_();
    for (AutomationRow& row : repo_.list_all()) {
      const Json trigger = row.definition.value("trigger", Json::object());
      if (trigger.value("type", "") != "schedule" || !projects_.find(row.project_id)) continue;
      std::optional<TimePoint> handled;
      if (row.last_slot) handled = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(*row.last_slot));
      const ScheduleDecision decision = decide_schedule(trigger, handled, now, limits_.schedule_tolerance);
      if (decision.action == SlotAction::None) continue;
      repo_.set_last_slot(row.project_id, row.id,
                          std::chrono::duration_cast<std::chrono::seconds>(decision.slot.time_since_epoch()).count());
      if (decision.action == SlotAction::Skip || !row.definition.value("enabled", true)) continue;
      const char* reason = decision.action == SlotAction::Fire ? "schedule" : "schedule_missed";
      fire(row, RunOrigin{reason, std::nullopt, decision.slot, std::nullopt}, Json::object(), true);
    }
  } catch (const std::exception& error) {
    log_failure("schedule", error);
  }
}

void AutomationEngine::save_and_announce(RunRow& row) {
  repo_.save_run(row);
  announce(row.run.value("status", ""), row.run.value("reason", ""), row.project_id, row.automation_id, row.id);
}

void AutomationEngine::announce(const std::string& status, const std::string& reason, const std::string& project_id,
                                const std::string& automation_id, const std::string& run_id) {
  Json event{{"type", "automation.run"},
             {"status", status},
             {"reason", reason},
             {"projectId", project_id},
             {"automationId", automation_id}};
  if (!run_id.empty()) event["runId"] = run_id;
  events_.publish(event);
}

void AutomationEngine::remember_outputs(const RunRow& row, const Json& output) {
  if (produced_.size() > kMaxRemembered) produced_.clear();
  for (const char* key : {"document", "pdf", "moved"}) {
    const std::string path = output.value(key, "");
    if (!path.empty()) produced_.insert({row.project_id, row.automation_id, path});
  }
}

std::string AutomationEngine::webhook_secret(const std::string& project_id, const std::string& id, bool fresh) {
  const FolderKey key{project_id, id};
  if (!fresh) {
    if (const auto known = webhook_secrets_.find(key); known != webhook_secrets_.end()) return known->second;
  }
  const std::string secret = random_hex(32);
  secrets_.set(secret_name(project_id, id), secret);
  webhook_secrets_[key] = secret;
  return secret;
}

void AutomationEngine::forget_webhook(const std::string& project_id, const std::string& id) {
  if (webhook_secrets_.erase({project_id, id}) > 0) secrets_.erase(secret_name(project_id, id));
}

std::optional<AutomationEngine::Snapshot> AutomationEngine::read_folder(const std::string& project_id,
                                                                         const std::string& folder) {
  auto resolver = resolver_for(project_id);
  if (!resolver) return std::nullopt;
  fs::path path;
  try {
    path = folder.empty() ? resolver->root() : resolver->resolve(folder);
  } catch (const ApiError&) {
    return std::nullopt;
  }
  Snapshot snapshot;
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st{};
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || ::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    snapshot[name] = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  return snapshot;
}

void AutomationEngine::watch_folder(const AutomationRow& row) {
  const std::string folder = row.definition.value("trigger", Json::object()).value("folder", "");
  // Read again: while nobody watched the folder its events were not followed.
  if (auto snapshot = read_folder(row.project_id, folder)) snapshots_[{row.project_id, folder}] = std::move(*snapshot);
}

}  // namespace quillory::backend

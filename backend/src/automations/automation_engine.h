#pragma once
// The automations of every project: definitions, the triggers the backend fires itself
// (files arriving, schedules, webhook notices), and the runs they prepare. Every step of
// a run waits for the user: the page starts it here, does the work and posts the result.
// Run changes are announced on the general event stream as "automation.run".
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "automations/automations_repo.h"
#include "automations/run_state.h"
#include "automations/schedule.h"
#include "core/json_util.h"
#include "events/event_bus.h"
#include "files/path_resolver.h"
#include "store/projects_repo.h"
#include "store/secrets.h"

namespace quillory::backend {

struct AutomationLimits {
  std::size_t daily_runs = 50;  // runs that triggers prepare per automation and local day
  std::size_t open_runs = 10;   // runs of one automation waiting for the user
  std::chrono::seconds schedule_tolerance{300};
};

struct NoticeOutcome {
  bool found = false;
  std::string status;  // "pending" or "omitted"
  std::string reason;  // run reason, or why nothing was prepared
};

class AutomationEngine {
 public:
  using Clock = std::function<TimePoint()>;

  AutomationEngine(Database& db, ProjectsRepo& projects, EventBus& events, SecretStore& secrets, Clock clock = {},
                   AutomationLimits limits = {});
  ~AutomationEngine();
  AutomationEngine(const AutomationEngine&) = delete;
  AutomationEngine& operator=(const AutomationEngine&) = delete;

  // Checks the schedules once a minute on its own thread until shutdown().
  void start_scheduler();
  void shutdown();

  Json list(const std::string& project_id);
  Json create(const std::string& project_id, const Json& body);
  Json update(const std::string& project_id, const std::string& id, const Json& body);
  void remove(const std::string& project_id, const std::string& id);
  Json prepare(const std::string& project_id, const std::string& id, bool test, const std::optional<std::string>& file);
  Json runs(const std::string& project_id, std::size_t limit, const std::optional<std::string>& automation_id);

  // {step} for the page, or {} when there is nothing for it to do (the backend moved a
  // file itself, or the step failed and the run shows why).
  Json start_step(const std::string& project_id, const std::string& run_id, std::size_t index);
  void step_result(const std::string& project_id, const std::string& run_id, std::size_t index, const Json& result);
  // What the assistant run of a running agent step needs: {step (the definition step),
  // triggerFile (where the arriving file is now; empty without one)}. 404 for no such
  // agent step, 409 when it is not running.
  Json agent_step(const std::string& project_id, const std::string& run_id, std::size_t index);
  void skip_step(const std::string& project_id, const std::string& run_id, std::size_t index);
  void stop_run(const std::string& project_id, const std::string& run_id);
  // Open runs of every registered project.
  Json pending();

  // `base_url` is the service's own address, "http://host:port".
  Json webhook_info(const std::string& project_id, const std::string& id, const std::string& base_url);
  Json regenerate_webhook(const std::string& project_id, const std::string& id, const std::string& base_url);

  // Outside triggers.
  NoticeOutcome receive_notice(std::string_view secret, std::string_view body, std::string_view content_type);
  void file_changed(const std::string& project_id, const std::string& relative);
  void tick();

 private:
  using FolderKey = std::pair<std::string, std::string>;  // project, folder
  using Snapshot = std::map<std::string, std::int64_t>;   // file name -> modification time (ns)

  Json automation_json(const AutomationRow& row) const;
  AutomationRow require(const std::string& project_id, const std::string& id);
  RunRow require_run(const std::string& project_id, const std::string& run_id);
  std::optional<PathResolver> resolver_for(const std::string& project_id);
  // Prepares a run unless a limit forbids it; automatic runs report a refusal as an
  // "omitted" event, the user's own get an error.
  NoticeOutcome fire(const AutomationRow& row, const RunOrigin& origin, Json context, bool automatic);
  void save_and_announce(RunRow& row);
  void announce(const std::string& status, const std::string& reason, const std::string& project_id,
                const std::string& automation_id, const std::string& run_id = {});
  void remember_outputs(const RunRow& row, const Json& output);

  std::string webhook_secret(const std::string& project_id, const std::string& id, bool fresh);
  void forget_webhook(const std::string& project_id, const std::string& id);
  std::optional<Snapshot> read_folder(const std::string& project_id, const std::string& folder);
  void watch_folder(const AutomationRow& row);

  AutomationsRepo repo_;
  ProjectsRepo& projects_;
  EventBus& events_;
  SecretStore& secrets_;
  Clock clock_;
  AutomationLimits limits_;

  std::mutex mutex_;
  std::map<FolderKey, std::string> webhook_secrets_;  // (project, automation) -> secret
  std::map<FolderKey, Snapshot> snapshots_;
  std::set<std::tuple<std::string, std::string, std::string>> produced_;  // project, automation, path

  std::mutex scheduler_mutex_;
  std::condition_variable scheduler_wake_;
  bool stopping_ = false;
  std::thread scheduler_;
};

}  // namespace quillory::backend

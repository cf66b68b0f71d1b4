#pragma once
// Automation definitions and their runs in the service database. Records are kept as the
// JSON the page reads, beside the columns that the queries need.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "store/database.h"

namespace quillory::backend {

struct AutomationRow {
  std::string project_id;
  std::string id;
  Json definition;  // validated: name, enabled, trigger, conditions, steps
  std::string created_at;
  std::string updated_at;
  std::optional<std::int64_t> last_slot;  // seconds since the epoch of the latest schedule slot dealt with
  std::string notice_at;                  // latest webhook notice
  Json notice_fields = Json::array();
};

struct RunRow {
  std::string project_id;
  std::string id;
  std::string automation_id;
  Json run;      // the AutomationRun as the page reads it
  Json context;  // what the trigger brought (notice values); never sent to the page
};

class AutomationsRepo {
 public:
  explicit AutomationsRepo(Database& db) : db_(db) {}

  std::vector<AutomationRow> list(const std::string& project_id);
  std::vector<AutomationRow> list_all();
  std::optional<AutomationRow> find(const std::string& project_id, const std::string& id);
  std::size_t count(const std::string& project_id);
  void insert(const AutomationRow& row);
  // Definition, update time and schedule bookkeeping.
  bool update(const AutomationRow& row);
  bool erase(const std::string& project_id, const std::string& id);
  void set_last_slot(const std::string& project_id, const std::string& id, std::int64_t slot);
  void set_notice(const std::string& project_id, const std::string& id, const std::string& at, const Json& fields);

  void insert_run(const RunRow& row);
  void save_run(const RunRow& row);
  std::optional<RunRow> find_run(const std::string& project_id, const std::string& id);
  // Newest first.
  std::vector<Json> runs(const std::string& project_id, std::size_t limit, const std::optional<std::string>& automation_id);
  // Pending, running and failed runs, oldest first; every project when `project_id` is empty.
  std::vector<RunRow> open_runs(const std::string& project_id = {}, const std::string& automation_id = {});
  // Runs that a trigger (not the user) prepared since `since_iso`.
  std::size_t triggered_since(const std::string& project_id, const std::string& automation_id, const std::string& since_iso);

 private:
  Database& db_;
};

}  // namespace quillory::backend

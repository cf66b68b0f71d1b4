/*
 * Stores automations and their runs in two SQLite tables and reads them back as rows or bare JSON.
 * JSON goes in as text through dump_json and comes out through a parser that falls back to an
 * empty value. Values that queries filter or sort on are also copied from the run JSON into
 * columns, so the two writers of runs keep both forms in step. Each method takes the database lock
 * first and holds it until it returns, covering stepping through results and reading change
 * counts.
 */
#include "automations/automations_repo.h"

#include "core/json_util.h"

namespace quillory::backend {
namespace {

// The column order is the index order used in automation_from, so the two must change together.
// The trailing space lets callers append a WHERE or ORDER BY clause.
constexpr const char* kAutomationColumns =
    "SELECT project_id, id, definition, created_at, updated_at, last_slot, notice_at, notice_fields FROM automations ";
constexpr const char* kRunColumns = "SELECT project_id, id, automation_id, run, context FROM automation_runs ";

// Text that does not parse yields the fallback instead of an error, so one damaged record does not
// make a whole list fail.
Json parsed(const std::string& text, Json fallback) {
  Json value = parse_json_bounded(text);
  return value.is_discarded() ? fallback : value;
}

AutomationRow automation_from(const Statement& q) {
  AutomationRow row;
  row.project_id = q.text(0);
  row.id = q.text(1);
  row.definition = parsed(q.text(2), Json::object());
  row.created_at = q.text(3);
  row.updated_at = q.text(4);
  // NULL stays an empty optional, which keeps "no slot recorded" distinct from a stored slot of 0.
  if (!q.is_null(5)) row.last_slot = q.integer(5);
  row.notice_at = q.text(6);
  row.notice_fields = parsed(q.text(7), Json::array());
  return row;
}

// The positions follow both the column order of kRunColumns and the field order of RunRow, because
// this is a positional initializer.
RunRow run_from(const Statement& q) {
  return RunRow{q.text(0), q.text(1), q.text(2), parsed(q.text(3), Json::object()), parsed(q.text(4), Json::object())};
}

void bind_slot(Statement& q, int index, const std::optional<std::int64_t>& slot) {
  if (slot) q.bind(index, *slot);
  else q.bind_null(index);
}

}  // namespace

std::vector<AutomationRow> AutomationsRepo::list(const std::string& project_id) {
  auto guard = db_.lock();
  // rowid settles ties between automations with the same created_at, which keeps the order stable
  // between calls.
  Statement q(db_.handle(), std::string(kAutomationColumns) + "WHERE project_id = ? ORDER BY created_at, rowid");
  q.bind(1, project_id);
  std::vector<AutomationRow> out;
  while (q.step()) out.push_back(automation_from(q));
  return out;
}

std::vector<AutomationRow> AutomationsRepo::list_all() {
  auto guard = db_.lock();
  Statement q(db_.handle(), std::string(kAutomationColumns) + "ORDER BY rowid");
  std::vector<AutomationRow> out;
  while (q.step()) out.push_back(automation_from(q));
  return out;
}

std::optional<AutomationRow> AutomationsRepo::find(const std::string& project_id, const std::string& id) {
  auto guard = db_.lock();
  Statement q(db_.handle(), std::string(kAutomationColumns) + "WHERE project_id = ? AND id = ?");
  q.bind(1, project_id).bind(2, id);
  if (!q.step()) return std::nullopt;
  return automation_from(q);
}

std::size_t AutomationsRepo::count(const std::string& project_id) {
  auto guard = db_.lock();
  Statement q(db_.handle(), "SELECT COUNT(*) FROM automations WHERE project_id = ?");
  q.bind(1, project_id);
  // COUNT(*) without GROUP BY gives one row even when nothing matches, so the result is 0 rather
  // than a missing row.
  q.step();
  return static_cast<std::size_t>(q.integer(0));
}

// The notice fields of the row are not written here; set_notice stores them.
void AutomationsRepo::insert(const AutomationRow& row) {
  auto guard = db_.lock();
  Statement q(db_.handle(),
              "INSERT INTO automations (project_id, id, definition, created_at, updated_at, last_slot) "
              "VALUES (?, ?, ?, ?, ?, ?)");
  q.bind(1, row.project_id).bind(2, row.id).bind(3, dump_json(row.definition)).bind(4, row.created_at).bind(5, row.updated_at);
  bind_slot(q, 6, row.last_slot);
  q.run();
}

// created_at and the notice columns keep their stored values. last_slot is overwritten from the
// row, and an empty optional clears it to NULL, so a caller must carry over the value it wants
// kept.
bool AutomationsRepo::update(const AutomationRow& row) {
  auto guard = db_.lock();
  Statement q(db_.handle(),
              "UPDATE automations SET definition = ?, updated_at = ?, last_slot = ? WHERE project_id = ? AND id = ?");
  q.bind(1, dump_json(row.definition)).bind(2, row.updated_at);
  bind_slot(q, 3, row.last_slot);
  q.bind(4, row.project_id).bind(5, row.id);
  q.run();
  // The count belongs to the latest data change on the connection, so it is read while the lock is
  // still held. A matched row counts even if its values stayed the same; false therefore means
  // that no such automation exists.
  return sqlite3_changes(db_.handle()) > 0;
}

bool AutomationsRepo::erase(const std::string& project_id, const std::string& id) {
  auto guard = db_.lock();
  Statement(db_.handle(), "DELETE FROM automations WHERE project_id = ? AND id = ?").bind(1, project_id).bind(2, id).run();
  return sqlite3_changes(db_.handle()) > 0;
}

// updated_at is left alone, so recording a slot does not look like an edit. An unknown id changes
// nothing and is not reported.
void AutomationsRepo::set_last_slot(const std::string& project_id, const std::string& id, std::int64_t slot) {
  auto guard = db_.lock();
  Statement(db_.handle(), "UPDATE automations SET last_slot = ? WHERE project_id = ? AND id = ?")
      .bind(1, slot)
      .bind(2, project_id)
      .bind(3, id)
      .run();
}

void AutomationsRepo::set_notice(const std::string& project_id, const std::string& id, const std::string& at,
                                 const Json& fields) {
  auto guard = db_.lock();
  Statement(db_.handle(), "UPDATE automations SET notice_at = ?, notice_fields = ? WHERE project_id = ? AND id = ?")
      .bind(1, at)
      .bind(2, dump_json(fields))
      .bind(3, project_id)
      .bind(4, id)
      .run();
}

// reason, status and createdAt are copied out of the run JSON because open_runs, runs and
// triggered_since query them as columns. A missing key is stored as an empty string, while a value
// of another type makes value() throw before anything is written.
void AutomationsRepo::insert_run(const RunRow& row) {
  auto guard = db_.lock();
  Statement(db_.handle(),
            "INSERT INTO automation_runs (id, project_id, automation_id, reason, status, created_at, run, context) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind(1, row.id)
      .bind(2, row.project_id)
      .bind(3, row.automation_id)
      .bind(4, row.run.value("reason", ""))
      .bind(5, row.run.value("status", ""))
      .bind(6, row.run.value("createdAt", ""))
      .bind(7, dump_json(row.run))
      .bind(8, dump_json(row.context))
      .run();
}

// Status goes to both the column and the JSON so that open_runs sees the same state as the page.
// The reason, created_at and context columns stay as inserted, so later changes to those in the
// row do not reach them.
void AutomationsRepo::save_run(const RunRow& row) {
  auto guard = db_.lock();
  Statement(db_.handle(), "UPDATE automation_runs SET status = ?, run = ? WHERE project_id = ? AND id = ?")
      .bind(1, row.run.value("status", ""))
      .bind(2, dump_json(row.run))
      .bind(3, row.project_id)
      .bind(4, row.id)
      .run();
}

std::optional<RunRow> AutomationsRepo::find_run(const std::string& project_id, const std::string& id) {
  auto guard = db_.lock();
  Statement q(db_.handle(), std::string(kRunColumns) + "WHERE project_id = ? AND id = ?");
  q.bind(1, project_id).bind(2, id);
  if (!q.step()) return std::nullopt;
  return run_from(q);
}

std::vector<Json> AutomationsRepo::runs(const std::string& project_id, std::size_t limit,
                                        const std::optional<std::string>& automation_id) {
  auto guard = db_.lock();
  Statement q(db_.handle(), automation_id ? "SELECT run FROM automation_runs WHERE project_id = ? AND automation_id = ? "
                                            "ORDER BY created_at DESC, rowid DESC LIMIT ?"
                                          : "SELECT run FROM automation_runs WHERE project_id = ? "
                                            "ORDER BY created_at DESC, rowid DESC LIMIT ?");
  q.bind(1, project_id);
  if (automation_id) q.bind(2, *automation_id);
  // The limit is the last placeholder, and its position depends on the query chosen: 3 with an
  // automation id, 2 without.
  q.bind(automation_id ? 3 : 2, static_cast<std::int64_t>(limit));
  std::vector<Json> out;
  while (q.step()) out.push_back(parsed(q.text(0), Json::object()));
  return out;
}

std::vector<RunRow> AutomationsRepo::open_runs(const std::string& project_id, const std::string& automation_id) {
  auto guard = db_.lock();
  // Numbered parameters let one bind serve both uses of a value. An empty argument makes its first
  // test true and so switches that filter off.
  Statement q(db_.handle(), std::string(kRunColumns) +
                                "WHERE status IN ('pending', 'running', 'failed') AND (?1 = '' OR project_id = ?1) "
                                "AND (?2 = '' OR automation_id = ?2) ORDER BY created_at, rowid");
  q.bind(1, project_id).bind(2, automation_id);
  std::vector<RunRow> out;
  while (q.step()) out.push_back(run_from(q));
  return out;
}

std::size_t AutomationsRepo::triggered_since(const std::string& project_id, const std::string& automation_id,
                                             const std::string& since_iso) {
  auto guard = db_.lock();
  // created_at is compared as text, which follows time order only while both sides use the same
  // ISO format and zone. The boundary itself is included, and a run stored with an empty reason
  // counts as triggered.
  Statement q(db_.handle(),
              "SELECT COUNT(*) FROM automation_runs WHERE project_id = ? AND automation_id = ? AND created_at >= ? "
              "AND reason NOT IN ('test', 'manual')");
  q.bind(1, project_id).bind(2, automation_id).bind(3, since_iso);
  q.step();
  return static_cast<std::size_t>(q.integer(0));
}

}  // namespace quillory::backend

/*
 * Keeps the list of projects, each tied to one folder path and, once known, to that folder's
 * device and inode. Removal is a flag on the row, so adding the same path again revives the old id
 * along with everything stored under it. Public methods take the database lock, and the helpers
 * above them assume it is already held. Changes made of several statements run in a transaction
 * and end by reading the row back for the caller.
 */
#include "store/projects_repo.h"

#include <nlohmann/json.hpp>

#include "core/api_error.h"
#include "core/json_util.h"
#include "core/random_id.h"
#include "core/time_text.h"

namespace quillory::backend {
namespace {

// read_row picks columns by position, so this order and its indexes must change together; new
// columns belong at the end.
constexpr const char* kColumns = "id, name, path, pinned, semantic_search, level, root_device, root_inode";

ProjectRow read_row(const Statement& q) {
  ProjectRow row;
  row.id = q.text(0);
  row.name = q.text(1);
  row.path = q.text(2);
  // Anything but an array leaves the pinned list empty, and entries that are not strings are
  // dropped.
  const auto pinned = parse_json_bounded(q.text(3));
  if (pinned.is_array()) {
    for (const auto& item : pinned) {
      if (item.is_string()) row.pinned.push_back(item.get<std::string>());
    }
  }
  row.semantic_search = q.integer(4) != 0;
  if (!q.is_null(5)) row.level = static_cast<int>(q.integer(5));
  // Half an identity could not be compared, so both columns must be present.
  if (!q.is_null(6) && !q.is_null(7)) {
    row.identity = RootIdentity{static_cast<std::uint64_t>(q.integer(6)), static_cast<std::uint64_t>(q.integer(7))};
  }
  return row;
}

// The caller must hold the lock. The mutex is not recursive, so add and update use this helper
// where calling find would deadlock.
std::optional<ProjectRow> find_locked(Database& db, const std::string& id) {
  Statement q(db.handle(), std::string("SELECT ") + kColumns + " FROM projects WHERE id = ? AND removed = 0");
  q.bind(1, id);
  if (!q.step()) return std::nullopt;
  return read_row(q);
}

void store_identity(Database& db, const std::string& id, const std::optional<RootIdentity>& identity) {
  // An unknown identity leaves the stored pair alone instead of clearing it.
  if (!identity) return;
  Statement(db.handle(), "UPDATE projects SET root_device = ?, root_inode = ? WHERE id = ?")
      .bind(1, static_cast<std::int64_t>(identity->device))
      .bind(2, static_cast<std::int64_t>(identity->inode))
      .bind(3, id)
      .run();
}

}  // namespace

std::vector<ProjectRow> ProjectsRepo::list() {
  auto guard = db_.lock();
  Statement q(db_.handle(),
              std::string("SELECT ") + kColumns + " FROM projects WHERE removed = 0 ORDER BY position, created_at");
  std::vector<ProjectRow> rows;
  while (q.step()) rows.push_back(read_row(q));
  return rows;
}

std::optional<ProjectRow> ProjectsRepo::find(const std::string& id) {
  auto guard = db_.lock();
  return find_locked(db_, id);
}

ProjectRow ProjectsRepo::add(const std::string& canonical_path, const std::string& name,
                             const std::optional<RootIdentity>& identity) {
  auto guard = db_.lock();
  Transaction transaction(db_);
  // Removed rows count too, and an empty table gives 1.
  Statement next(db_.handle(), "SELECT COALESCE(MAX(position), 0) + 1 FROM projects");
  next.step();
  const std::int64_t position = next.integer(0);
  // The lookup includes removed rows because path is unique across the whole table, and a second
  // insert for the same folder would fail.
  Statement existing(db_.handle(), "SELECT id, removed FROM projects WHERE path = ?");
  existing.bind(1, canonical_path);
  std::string id;
  if (existing.step()) {
    id = existing.text(0);
    // A project that is still active keeps its name and position; only a removed one takes the new
    // values.
    if (existing.integer(1) != 0) {
      Statement revive(db_.handle(), "UPDATE projects SET removed = 0, name = ?, position = ? WHERE id = ?");
      revive.bind(1, name).bind(2, position).bind(3, id).run();
    }
  } else {
    id = random_hex(8);
    Statement insert(db_.handle(),
                     "INSERT INTO projects (id, name, path, position, created_at) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, id).bind(2, name).bind(3, canonical_path).bind(4, position).bind(5, iso_now()).run();
  }
  // Adding the folder again is the user vouching for what is there now.
  store_identity(db_, id, identity);
  transaction.commit();
  // The row was just inserted, revived or found active and the lock is still held, so the lookup
  // has a result to dereference.
  return *find_locked(db_, id);
}

// The folder check runs without the lock, which is taken only to record an identity for a row that
// had none. Callers must not hold the lock themselves. If the check throws, nothing is recorded.
std::filesystem::path ProjectsRepo::checked_root(const ProjectRow& row) {
  CheckedRoot root = check_project_root(row.path, row.identity, rules_);
  if (!row.identity) {
    auto guard = db_.lock();
    store_identity(db_, row.id, root.identity);
  }
  return std::move(root.path);
}

// Only ApiError means the folder is unusable; database failures still propagate.
std::optional<std::filesystem::path> ProjectsRepo::usable_root(const ProjectRow& row) {
  try {
    return checked_root(row);
  } catch (const ApiError&) {
    return std::nullopt;
  }
}

bool ProjectsRepo::remove(const std::string& id) {
  auto guard = db_.lock();
  Statement q(db_.handle(), "UPDATE projects SET removed = 1 WHERE id = ? AND removed = 0");
  q.bind(1, id).run();
  return sqlite3_changes(db_.handle()) > 0;
}

std::optional<ProjectRow> ProjectsRepo::update(const std::string& id, const MetaChange& change) {
  auto guard = db_.lock();
  Transaction transaction(db_);
  // Returning here abandons the transaction, which its destructor rolls back.
  if (!find_locked(db_, id)) return std::nullopt;
  if (change.name) {
    Statement(db_.handle(), "UPDATE projects SET name = ? WHERE id = ?").bind(1, *change.name).bind(2, id).run();
  }
  if (change.pinned) {
    Statement(db_.handle(), "UPDATE projects SET pinned = ? WHERE id = ?")
        .bind(1, nlohmann::json(*change.pinned).dump())
        .bind(2, id)
        .run();
  }
  // This tests whether a value was given, not whether it is true, so an explicit false is stored
  // as 0.
  if (change.semantic_search) {
    Statement(db_.handle(), "UPDATE projects SET semantic_search = ? WHERE id = ?")
        .bind(1, std::int64_t{*change.semantic_search ? 1 : 0})
        .bind(2, id)
        .run();
  }
  if (change.level) {
    Statement(db_.handle(), "UPDATE projects SET level = ? WHERE id = ?")
        .bind(1, std::int64_t{*change.level})
        .bind(2, id)
        .run();
  }
  transaction.commit();
  // Reads the row again so the caller gets the stored state, including the fields this change left
  // alone.
  return find_locked(db_, id);
}

}  // namespace quillory::backend

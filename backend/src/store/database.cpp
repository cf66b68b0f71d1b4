#include "store/database.h"

#include <stdexcept>

#include "store/sqlite_file.h"

namespace quillory::backend {
namespace {

// Never edit a shipped entry: add a new one.
const std::vector<std::string_view> kMigrations = {
    R"sql(
CREATE TABLE projects (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  path TEXT NOT NULL UNIQUE,
  position INTEGER NOT NULL,
  pinned TEXT NOT NULL DEFAULT '[]',
  semantic_search INTEGER NOT NULL DEFAULT 1,
  level INTEGER,
  removed INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE conversations (
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  title TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  messages TEXT NOT NULL,
  PRIMARY KEY (project_id, id)
);
CREATE TABLE plans (
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  conversation_id TEXT NOT NULL,
  plan TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (project_id, conversation_id)
);
CREATE TABLE skills (
  id TEXT PRIMARY KEY,
  enabled INTEGER NOT NULL
);
)sql",
    // Automations and their prepared runs; runs outlive their definition as history.
    R"sql(
CREATE TABLE automations (
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  definition TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  last_slot INTEGER,
  notice_at TEXT NOT NULL DEFAULT '',
  notice_fields TEXT NOT NULL DEFAULT '[]',
  PRIMARY KEY (project_id, id)
);
CREATE TABLE automation_runs (
  id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  automation_id TEXT NOT NULL,
  reason TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  run TEXT NOT NULL,
  context TEXT NOT NULL DEFAULT '{}'
);
CREATE INDEX automation_runs_by_project ON automation_runs (project_id, created_at);
CREATE INDEX automation_runs_by_status ON automation_runs (status);
)sql",
    // The identity (device and inode) of each project's folder, to notice a swapped folder.
    R"sql(
ALTER TABLE projects ADD COLUMN root_device INTEGER;
ALTER TABLE projects ADD COLUMN root_inode INTEGER;
)sql",
};

// SQLite's message describes the latest call on the connection, so this has to run before any
// other call is made on it.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

}  // namespace

// A failed prepare leaves stmt_ null, so throwing here, which skips the destructor, leaks nothing.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    fail(db, "prepare");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so callers may pass temporaries such as a freshly
  // dumped JSON string. Parameter indexes start at 1, unlike result columns, which start at 0.
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(db_, "bind");
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

// Any result other than a row or completion throws, including a lock still held by another
// connection once the busy timeout runs out.
bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "step");
}

void Statement::run() {
  while (step()) {
  }
}

// The text must be fetched before its size, since fetching may convert the value and change its
// byte count. NULL comes back as an empty string.
std::string Statement::text(int column) const {
  const auto* data = sqlite3_column_text(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
}

// NULL reads as 0 here, so callers that need to tell them apart ask is_null first.
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Database::Database(const std::filesystem::path& file) : db_(open_private_database(file, "cannot open database")) {
  // Set first, so the statements that follow wait up to five seconds for another connection's lock
  // before failing.
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  // SQLite applies this per connection and ignores it inside a transaction, so it runs at every
  // open and ahead of the migrations.
  exec("PRAGMA foreign_keys=ON");
  migrate();
}

// sqlite3_close refuses while statements are unfinalized, so every Statement must be destroyed
// before its Database.
Database::~Database() { sqlite3_close(db_); }

void Database::exec(std::string_view sql) {
  char* error = nullptr;
  // sqlite3_exec needs a terminated string, which a string_view does not promise. It runs every
  // statement in the text, as the multi-table migrations require.
  const std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("sql: " + message);
  }
}

int Database::schema_version() {
  Statement query(db_, "PRAGMA user_version");
  query.step();
  return static_cast<int>(query.integer(0));
}

void Database::migrate() {
  const int current = schema_version();
  // Stops an older program from working on tables whose layout it does not know.
  if (current > static_cast<int>(kMigrations.size())) {
    throw std::runtime_error("database schema is newer than this program");
  }
  // The version is both the number of entries applied and the index of the next one: a file at
  // version 1 with three entries runs entries 1 and 2 and ends at 3. A new file starts at 0.
  for (auto version = static_cast<std::size_t>(current); version < kMigrations.size(); ++version) {
    Transaction transaction(*this);
    exec(kMigrations[version]);
    // Written in the same transaction as the schema change, so a failure undoes both and the next
    // open retries the entry.
    exec("PRAGMA user_version=" + std::to_string(version + 1));
    transaction.commit();
  }
}

// IMMEDIATE claims the write lock at once, so contention shows up here and not halfway through the
// work. Transactions cannot be nested, as SQLite rejects a second BEGIN.
Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    // This may run while another exception is unwinding, when a second one escaping would end the
    // program.
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  db_.exec("COMMIT");
  // Set only after COMMIT succeeds, so a failed commit still leads to a rollback.
  done_ = true;
}

}  // namespace quillory::backend

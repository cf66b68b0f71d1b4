#include "library/library_store.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "store/sqlite_file.h"

namespace quillory::backend {
namespace {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("search index: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int at, const std::string& text) {
    sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int at, int value) {
    sqlite3_bind_int(stmt_, at, value);
    return *this;
  }
  Statement& bind_blob(int at, const void* data, std::size_t size) {
    sqlite3_bind_blob(stmt_, at, data, static_cast<int>(size), SQLITE_TRANSIENT);
    return *this;
  }
  void reset() { sqlite3_reset(stmt_); }
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("search index: ") + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
  }
  std::string text(int column) const {
    const auto* p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }
  int integer(int column) const { return sqlite3_column_int(stmt_, column); }
  sqlite3_int64 int64(int column) const { return sqlite3_column_int64(stmt_, column); }
  double real(int column) const { return sqlite3_column_double(stmt_, column); }
  Statement& bind64(int at, sqlite3_int64 value) {
    sqlite3_bind_int64(stmt_, at, value);
    return *this;
  }
  std::vector<float> floats(int column) const {
    const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    std::vector<float> out(bytes / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), sqlite3_column_blob(stmt_, column), out.size() * sizeof(float));
    return out;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("search index: " + message);
  }
}

}  // namespace

LibraryStore::LibraryStore(const std::filesystem::path& file) : db_(open_private_database(file, "search index")) {
  sqlite3_busy_timeout(db_, 5000);
  exec(db_, "PRAGMA journal_mode=WAL;"
            "CREATE TABLE IF NOT EXISTS sources(project TEXT NOT NULL, key TEXT NOT NULL, kind TEXT NOT NULL,"
            " name TEXT NOT NULL, dir TEXT NOT NULL, title TEXT NOT NULL, stamp TEXT NOT NULL,"
            " PRIMARY KEY(project, key));"
            "CREATE TABLE IF NOT EXISTS passages(project TEXT NOT NULL, key TEXT NOT NULL, ordinal INTEGER NOT NULL,"
            " label TEXT NOT NULL, first_paragraph INTEGER NOT NULL, text TEXT NOT NULL,"
            " model TEXT NOT NULL DEFAULT '', vector BLOB, PRIMARY KEY(project, key, ordinal));");
  Statement known(db_, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'passage_words'");
  known.step();
  const bool had_words = known.integer(0) > 0;
  // The words of each passage, kept in step with the passages table by its triggers;
  // accents are folded so "informacion" finds "información".
  exec(db_, "CREATE VIRTUAL TABLE IF NOT EXISTS passage_words USING fts5(label, text, content='passages',"
            " content_rowid='rowid', tokenize='unicode61 remove_diacritics 2');"
            "CREATE TRIGGER IF NOT EXISTS passage_words_insert AFTER INSERT ON passages BEGIN"
            " INSERT INTO passage_words(rowid, label, text) VALUES(new.rowid, new.label, new.text); END;"
            "CREATE TRIGGER IF NOT EXISTS passage_words_delete AFTER DELETE ON passages BEGIN"
            " INSERT INTO passage_words(passage_words, rowid, label, text) VALUES('delete', old.rowid, old.label, old.text);"
            " END;"
            "CREATE TRIGGER IF NOT EXISTS passage_words_update AFTER UPDATE OF label, text ON passages BEGIN"
            " INSERT INTO passage_words(passage_words, rowid, label, text) VALUES('delete', old.rowid, old.label, old.text);"
            " INSERT INTO passage_words(rowid, label, text) VALUES(new.rowid, new.label, new.text); END;");
  // An index written before the word table existed gets its words once.
  if (!had_words) exec(db_, "INSERT INTO passage_words(passage_words) VALUES('rebuild')");
}

LibraryStore::~LibraryStore() { sqlite3_close(db_); }

std::vector<IndexedSource> LibraryStore::sources(const std::string& project) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT key, kind, name, dir, title, stamp FROM sources WHERE project = ?1 ORDER BY key");
  s.bind(1, project);
  std::vector<IndexedSource> out;
  while (s.step()) out.push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)});
  return out;
}

void LibraryStore::put_source(const std::string& project, const IndexedSource& source,
                              const std::vector<Passage>& passages) {
  std::lock_guard lock(mutex_);
  exec(db_, "BEGIN");
  try {
    Statement(db_, "DELETE FROM passages WHERE project = ?1 AND key = ?2").bind(1, project).bind(2, source.key).step();
    Statement upsert(db_, "INSERT OR REPLACE INTO sources(project, key, kind, name, dir, title, stamp)"
                          " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    upsert.bind(1, project).bind(2, source.key).bind(3, source.kind).bind(4, source.name).bind(5, source.dir);
    upsert.bind(6, source.title).bind(7, source.stamp).step();
    int ordinal = 0;
    for (const auto& passage : passages) {
      Statement insert(db_, "INSERT INTO passages(project, key, ordinal, label, first_paragraph, text)"
                            " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
      insert.bind(1, project).bind(2, source.key).bind(3, ordinal++).bind(4, passage.label);
      insert.bind(5, passage.first_paragraph).bind(6, passage.text).step();
    }
    exec(db_, "COMMIT");
  } catch (...) {
    exec(db_, "ROLLBACK");
    throw;
  }
}

void LibraryStore::remove_source(const std::string& project, const std::string& key) {
  std::lock_guard lock(mutex_);
  Statement(db_, "DELETE FROM passages WHERE project = ?1 AND key = ?2").bind(1, project).bind(2, key).step();
  Statement(db_, "DELETE FROM sources WHERE project = ?1 AND key = ?2").bind(1, project).bind(2, key).step();
}

void LibraryStore::remove_project(const std::string& project) {
  std::lock_guard lock(mutex_);
  Statement(db_, "DELETE FROM passages WHERE project = ?1").bind(1, project).step();
  Statement(db_, "DELETE FROM sources WHERE project = ?1").bind(1, project).step();
}

std::vector<StoredPassage> LibraryStore::unembedded(const std::string& project, const std::string& model, int limit) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT key, ordinal, label, first_paragraph, text FROM passages"
                   " WHERE project = ?1 AND (vector IS NULL OR model <> ?2) ORDER BY key, ordinal LIMIT ?3");
  s.bind(1, project).bind(2, model).bind(3, limit);
  std::vector<StoredPassage> out;
  while (s.step()) out.push_back({s.text(0), s.integer(1), s.text(2), s.integer(3), s.text(4), {}, {}});
  return out;
}

void LibraryStore::set_vector(const std::string& project, const std::string& key, int ordinal, const std::string& model,
                              const std::vector<float>& vector) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "UPDATE passages SET model = ?4, vector = ?5 WHERE project = ?1 AND key = ?2 AND ordinal = ?3");
  s.bind(1, project).bind(2, key).bind(3, ordinal).bind(4, model).bind_blob(5, vector.data(), vector.size() * sizeof(float));
  s.step();
}

std::vector<StoredPassage> LibraryStore::passages(const std::string& project, const std::string& model) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT key, ordinal, label, first_paragraph, text, model, vector FROM passages"
                   " WHERE project = ?1 ORDER BY key, ordinal");
  s.bind(1, project);
  std::vector<StoredPassage> out;
  while (s.step()) {
    StoredPassage p{s.text(0), s.integer(1), s.text(2), s.integer(3), s.text(4), s.text(5), {}};
    if (p.model == model) p.vector = s.floats(6);
    out.push_back(std::move(p));
  }
  return out;
}

IndexCounts LibraryStore::counts(const std::string& project, const std::string& model) {
  std::lock_guard lock(mutex_);
  IndexCounts c;
  Statement sources(db_, "SELECT COUNT(*) FROM sources WHERE project = ?1");
  sources.bind(1, project).step();
  c.sources = sources.integer(0);
  Statement passages(db_, "SELECT COUNT(*), COALESCE(SUM(vector IS NOT NULL AND model = ?2), 0),"
                          " COUNT(DISTINCT CASE WHEN vector IS NULL OR model <> ?2 THEN key END)"
                          " FROM passages WHERE project = ?1");
  passages.bind(1, project).bind(2, model).step();
  c.passages = passages.integer(0);
  c.embedded = passages.integer(1);
  c.sources_waiting = passages.integer(2);
  return c;
}

namespace {

constexpr const char* kHitColumns =
    "p.key, p.ordinal, p.label, p.first_paragraph, p.text, s.kind, s.title";

PassageHit hit_of(const Statement& s, double score) {
  return {{s.text(0), s.integer(1), s.text(2), s.integer(3), s.text(4), {}, {}}, s.text(5), s.text(6), score};
}

}  // namespace

std::vector<PassageHit> LibraryStore::word_matches(const std::string& project, const std::string& match, int limit) {
  std::lock_guard lock(mutex_);
  Statement s(db_, (std::string("SELECT ") + kHitColumns +
                    ", bm25(passage_words, 2.0, 1.0) AS score FROM passage_words"
                    " JOIN passages p ON p.rowid = passage_words.rowid"
                    " JOIN sources s ON s.project = p.project AND s.key = p.key"
                    " WHERE passage_words MATCH ?1 AND p.project = ?2 ORDER BY score, p.key, p.ordinal LIMIT ?3")
                       .c_str());
  s.bind(1, match).bind(2, project).bind(3, limit);
  std::vector<PassageHit> out;
  while (s.step()) out.push_back(hit_of(s, -s.real(7)));
  return out;
}

std::vector<PassageHit> LibraryStore::nearest(const std::string& project, const std::string& model,
                                              const std::vector<float>& query, int limit) {
  std::lock_guard lock(mutex_);
  // First the scores alone, so only the winners' texts are read.
  std::vector<std::pair<double, sqlite3_int64>> best;
  Statement scan(db_, "SELECT rowid, vector FROM passages WHERE project = ?1 AND model = ?2 AND vector IS NOT NULL");
  scan.bind(1, project).bind(2, model);
  const auto worse = [](const auto& a, const auto& b) { return a.first > b.first; };
  while (scan.step()) {
    const std::vector<float> vector = scan.floats(1);
    if (vector.size() != query.size() || limit <= 0) continue;
    double score = 0;
    for (std::size_t i = 0; i < vector.size(); ++i) score += static_cast<double>(vector[i]) * query[i];
    best.emplace_back(score, scan.int64(0));
    std::push_heap(best.begin(), best.end(), worse);
    if (best.size() > static_cast<std::size_t>(limit)) {
      std::pop_heap(best.begin(), best.end(), worse);
      best.pop_back();
    }
  }
  std::sort(best.begin(), best.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<PassageHit> out;
  Statement read(db_, (std::string("SELECT ") + kHitColumns +
                       " FROM passages p JOIN sources s ON s.project = p.project AND s.key = p.key WHERE p.rowid = ?1")
                          .c_str());
  for (const auto& [score, rowid] : best) {
    read.bind64(1, rowid);
    if (read.step()) out.push_back(hit_of(read, score));
    read.reset();
  }
  return out;
}

}  // namespace quillory::backend

#pragma once
// A small RAII layer over SQLite: one connection guarded by a mutex, WAL journal,
// schema migrations by PRAGMA user_version.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::backend {

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind_null(int index);
  // true while a row is available
  bool step();
  void run();  // steps to completion

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  // One migration per schema version, applied in order inside a transaction.
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Callers hold the lock for the duration of their statements.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  sqlite3* handle() { return db_; }
  void exec(std::string_view sql);
  int schema_version();

 private:
  void migrate();
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

// RAII transaction; rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace quillory::backend

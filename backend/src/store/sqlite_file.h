#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <string_view>

namespace quillory::backend {

// Opens (or creates) an SQLite file that only its owner can read; SQLite gives the -wal
// and -shm files the mode of the database file. Files loosened by hand are tightened.
// Throws std::runtime_error starting with `what`.
sqlite3* open_private_database(const std::filesystem::path& file, std::string_view what);

}  // namespace quillory::backend

#pragma once
// The project registry: which folders are projects, in what order, and their settings.
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace quillory::backend {

struct ProjectRow {
  std::string id;
  std::string name;
  std::string path;
  std::vector<std::string> pinned;
  bool semantic_search = true;
  std::optional<int> level;
};

struct MetaChange {
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> pinned;
  std::optional<bool> semantic_search;
  std::optional<int> level;
};

class ProjectsRepo {
 public:
  explicit ProjectsRepo(Database& db) : db_(db) {}

  std::vector<ProjectRow> list();
  std::optional<ProjectRow> find(const std::string& id);
  // Registers the folder, or brings back its earlier record (same id, same history).
  ProjectRow add(const std::string& canonical_path, const std::string& name);
  // Forgets the project; its conversations stay so that re-adding the folder restores them.
  bool remove(const std::string& id);
  std::optional<ProjectRow> update(const std::string& id, const MetaChange& change);

 private:
  Database& db_;
};

}  // namespace quillory::backend

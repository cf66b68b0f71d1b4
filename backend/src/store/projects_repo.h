#pragma once
// The project registry: which folders are projects, in what order, and their settings.
#include <optional>
#include <string>
#include <vector>

#include "files/project_root.h"
#include "store/database.h"

namespace quillory::backend {

struct ProjectRow {
  std::string id;
  std::string name;
  std::string path;
  std::vector<std::string> pinned;
  bool semantic_search = true;
  std::optional<int> level;
  // The real directory the folder was when added; missing in records of older versions.
  std::optional<RootIdentity> identity;
};

struct MetaChange {
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> pinned;
  std::optional<bool> semantic_search;
  std::optional<int> level;
};

class ProjectsRepo {
 public:
  explicit ProjectsRepo(Database& db, FolderRules rules = folder_rules({}, {}, {})) : db_(db), rules_(std::move(rules)) {}

  const FolderRules& rules() const { return rules_; }

  std::vector<ProjectRow> list();
  std::optional<ProjectRow> find(const std::string& id);
  // Registers the folder, or brings back its earlier record (same id, same history).
  ProjectRow add(const std::string& canonical_path, const std::string& name, const std::optional<RootIdentity>& identity = {});
  // Forgets the project; its conversations stay so that re-adding the folder restores them.
  bool remove(const std::string& id);
  std::optional<ProjectRow> update(const std::string& id, const MetaChange& change);

  // The project's folder, checked (check_project_root) before anything in it is touched;
  // a record without an identity gets the one found now.
  std::filesystem::path checked_root(const ProjectRow& row);
  // The same check without an error: the folder, or nothing.
  std::optional<std::filesystem::path> usable_root(const ProjectRow& row);

 private:
  Database& db_;
  FolderRules rules_;
};

}  // namespace quillory::backend

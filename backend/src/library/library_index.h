#pragma once
// The search index of every project, kept by one worker thread: it re-reads a project's
// notes, documents and conversations when they change, cuts them into passages, and asks
// the embeddings provider for the vectors still missing. The map is computed from it.
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/json_util.h"
#include "library/library_store.h"
#include "library/project_map.h"
#include "store/conversations_repo.h"
#include "store/projects_repo.h"
#include "store/secrets.h"
#include "store/settings_repo.h"

namespace quillory::backend {

class LibraryIndex {
 public:
  LibraryIndex(const std::filesystem::path& file, ProjectsRepo& projects, ConversationsRepo& conversations,
               SettingsRepo& settings, SecretStore& secrets);
  ~LibraryIndex();
  LibraryIndex(const LibraryIndex&) = delete;
  LibraryIndex& operator=(const LibraryIndex&) = delete;

  // Asks for the project to be brought up to date soon.
  void request(const std::string& project_id);
  // Drops the project's index and builds it again.
  void rebuild(const std::string& project_id);
  void file_changed(const std::string& project_id, const std::string& path);

  Json status(const ProjectRow& project);
  Json project_map(const ProjectRow& project);
  Json global_map();

  void stop();

 private:
  void run();
  void sync(const ProjectRow& project);
  void embed(const ProjectRow& project);
  void collect_sources(const ProjectRow& project, const std::string& model, std::vector<MapSource>& out);

  LibraryStore store_;
  ProjectsRepo& projects_;
  ConversationsRepo& conversations_;
  SettingsRepo& settings_;
  SecretStore& secrets_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::set<std::string> dirty_;
  std::set<std::string> seen_;
  std::set<std::string> dropped_;
  std::map<std::string, std::string> errors_;
  std::string busy_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quillory::backend

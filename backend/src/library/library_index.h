#pragma once
// The search index of every project, kept by one worker thread: it re-reads a project's
// notes, documents, plain text files and conversations when they change, cuts them into
// passages, and asks the embeddings provider for the vectors still missing. The map is
// computed from it.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/json_util.h"
#include "library/library_store.h"
#include "library/project_map.h"
#include "store/conversations_repo.h"
#include "store/projects_repo.h"
#include "store/secrets.h"
#include "store/settings_repo.h"

namespace quillory::backend {

// What search_library found: by meaning or by words, best first, and why the search went
// the way it did when that needs saying.
struct LibrarySearch {
  bool by_meaning = false;
  std::vector<PassageHit> hits;
  std::string note;
};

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
  // Brings the project up to date first, then searches by meaning when its passages may
  // be sent to the embeddings provider, else (or when that fails) by words.
  LibrarySearch search(const ProjectRow& project, const std::string& query, const std::atomic<bool>& cancel);
  Json project_map(const ProjectRow& project);
  Json global_map();

  void stop();

 private:
  void run();
  void sync(const ProjectRow& project, bool drop);
  // sync() without the lock; the caller holds sync_mutex_.
  void sync_locked(const ProjectRow& project, bool drop);
  void embed(const ProjectRow& project);
  // Embeds one batch of passages still without a vector; false when none were left.
  bool embed_batch(const ProjectRow& project, const std::string& provider, const std::string& model);
  bool vectors_wanted(const ProjectRow& project);
  std::vector<PassageHit> word_search(const std::string& project_id, const std::string& query, int limit);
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
  std::map<std::string, std::vector<std::string>> errors_;
  // Searches bring their project up to date on their own thread: one reader of the
  // files and one writer of vectors at a time.
  std::timed_mutex sync_mutex_;
  std::mutex embed_mutex_;
  std::string busy_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quillory::backend

#pragma once
// The search index on disk, in a SQLite file of its own: per project, its sources
// (notes, documents, conversations) with a change stamp, and their passages with the
// embedding vector of the model that made it and a full-text index of their words.
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "library/passages.h"

namespace quillory::backend {

struct IndexedSource {
  std::string key;   // project-relative path, or "conversation:" + id
  std::string kind;  // "md", "docx", "text" or "conversation"
  std::string name;
  std::string dir;
  std::string title;
  std::string stamp;
};

struct StoredPassage {
  std::string source_key;
  int ordinal = 0;
  std::string label;
  int first_paragraph = 1;
  std::string text;
  std::string model;           // empty until embedded
  std::vector<float> vector;
};

// A passage found by a search, with the source it cites.
struct PassageHit {
  StoredPassage passage;  // without its vector
  std::string kind;
  std::string title;
  double score = 0;  // words: larger is better (negated bm25); meaning: cosine
};

struct IndexCounts {
  int sources = 0;
  int passages = 0;
  int embedded = 0;           // passages with a vector of the given model
  int sources_waiting = 0;    // sources with a passage still to embed
};

class LibraryStore {
 public:
  explicit LibraryStore(const std::filesystem::path& file);
  ~LibraryStore();
  LibraryStore(const LibraryStore&) = delete;
  LibraryStore& operator=(const LibraryStore&) = delete;

  std::vector<IndexedSource> sources(const std::string& project);
  // Replaces a source and its passages (their vectors dropped).
  void put_source(const std::string& project, const IndexedSource& source, const std::vector<Passage>& passages);
  void remove_source(const std::string& project, const std::string& key);
  void remove_project(const std::string& project);

  // Passages without a vector of `model`, at most `limit`.
  std::vector<StoredPassage> unembedded(const std::string& project, const std::string& model, int limit);
  void set_vector(const std::string& project, const std::string& key, int ordinal, const std::string& model,
                  const std::vector<float>& vector);
  // Every passage of the project with its vector when it has one of `model`.
  std::vector<StoredPassage> passages(const std::string& project, const std::string& model);
  IndexCounts counts(const std::string& project, const std::string& model);

  // Passages matching a full-text query (FTS5 syntax), best first.
  std::vector<PassageHit> word_matches(const std::string& project, const std::string& match, int limit);
  // The passages whose vector of `model` lies nearest the unit-length `query`, best first.
  std::vector<PassageHit> nearest(const std::string& project, const std::string& model, const std::vector<float>& query,
                                  int limit);

 private:
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

}  // namespace quillory::backend

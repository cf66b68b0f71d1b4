#include "library/library_search.h"

#include <cctype>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "library/embedding_settings.h"
#include "library/embeddings_client.h"
#include "library/library_index.h"

namespace quillory::backend {
namespace {

constexpr int kSearchHits = 8;
constexpr std::size_t kMaxQueryWords = 12;
constexpr std::size_t kMaxWordBytes = 60;
// A search embeds at most this many batches itself; the rest waits for the worker.
constexpr int kSearchEmbedBatches = 8;

bool word_byte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

std::vector<std::string> query_words(std::string_view query) {
  std::vector<std::string> words;
  std::set<std::string> seen;
  std::size_t at = 0;
  while (at < query.size() && words.size() < kMaxQueryWords) {
    while (at < query.size() && !word_byte(static_cast<unsigned char>(query[at]))) ++at;
    const std::size_t start = at;
    while (at < query.size() && word_byte(static_cast<unsigned char>(query[at]))) ++at;
    std::string word(query.substr(start, at - start));
    if (word.empty() || word.size() > kMaxWordBytes) continue;
    if (seen.insert(word).second) words.push_back(std::move(word));
  }
  return words;
}

std::string key_of(const PassageHit& hit) { return hit.passage.source_key + "#" + std::to_string(hit.passage.ordinal); }

void append_new(std::vector<PassageHit>& into, std::vector<PassageHit> more, std::size_t limit) {
  std::set<std::string> known;
  for (const auto& hit : into) known.insert(key_of(hit));
  for (auto& hit : more) {
    if (into.size() >= limit) break;
    if (known.insert(key_of(hit)).second) into.push_back(std::move(hit));
  }
}

}  // namespace

std::string words_match_expression(std::string_view query, bool any) {
  std::string out;
  for (std::string word : query_words(query)) {
    const bool prefix = word.size() >= 4;
    if (prefix && word.size() > 4 && (word.back() == 's' || word.back() == 'S')) word.pop_back();
    if (!out.empty()) out += any ? " OR " : " ";
    out += "\"" + word + "\"" + (prefix ? "*" : "");
  }
  return out;
}

std::vector<PassageHit> LibraryIndex::word_search(const std::string& project_id, const std::string& query, int limit) {
  std::vector<PassageHit> hits;
  const std::string all = words_match_expression(query, false);
  if (all.empty()) return hits;
  hits = store_.word_matches(project_id, all, limit);
  // Passages holding only some of the words come after those holding all of them.
  if (hits.size() < static_cast<std::size_t>(limit)) {
    append_new(hits, store_.word_matches(project_id, words_match_expression(query, true), limit),
               static_cast<std::size_t>(limit));
  }
  return hits;
}

LibrarySearch LibraryIndex::search(const ProjectRow& project, const std::string& query, const std::atomic<bool>& cancel) {
  {
    // The worker may be reading the project already; wait for it, but not past a cancel.
    std::unique_lock serial(sync_mutex_, std::defer_lock);
    while (!serial.try_lock_for(std::chrono::milliseconds(100))) {
      if (cancel.load()) break;
    }
    if (serial.owns_lock()) sync_locked(project, false);
  }
  LibrarySearch out;
  if (vectors_wanted(project)) {
    try {
      const EmbeddingSettings settings = load_embedding_settings(settings_);
      const std::string model = settings.effective_model();
      bool waiting = true;
      for (int batch = 0; batch < kSearchEmbedBatches && waiting && !cancel.load(); ++batch) {
        waiting = embed_batch(project, settings.provider, model);
      }
      if (waiting) waiting = store_.counts(project.id, model).sources_waiting > 0;
      const auto vector = embed_texts(settings_, secrets_, settings.provider, model, {query});
      out.by_meaning = true;
      out.hits = store_.nearest(project.id, model, vector.front(), kSearchHits);
      if (waiting) {
        out.note = "Parte del proyecto aún no tiene vectores; esa parte se buscó por palabras.";
        append_new(out.hits, word_search(project.id, query, kSearchHits), kSearchHits * 2);
      }
      return out;
    } catch (const std::exception& error) {
      out.note = std::string("La búsqueda por significado falló (") + error.what() + "); se buscó por palabras.";
    }
  }
  out.hits = word_search(project.id, query, kSearchHits);
  return out;
}

}  // namespace quillory::backend

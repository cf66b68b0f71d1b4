#include "library/library_index.h"

#include <sys/stat.h>

#include <algorithm>

#include "files/path_resolver.h"
#include "files/project_files.h"
#include "library/docx_text.h"
#include "library/embedding_settings.h"
#include "library/embeddings_client.h"
#include "library/project_map.h"

namespace quillory::backend {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxFiles = 5000;
constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;
// Plain text files are more often data dumps, whose passages would all be embedded.
constexpr std::uintmax_t kMaxTextBytes = 4u * 1024u * 1024u;
constexpr int kEmbedBatch = 32;
constexpr std::size_t kMaxEmbedInput = 8000;
const std::string kConversationPrefix = "conversation:";

// What the index reads a file as: "md", "docx", "text" or nothing.
std::string indexed_kind(const fs::path& path) {
  const std::string kind = file_kind(path);
  if (kind == "md" || kind == "docx") return kind;
  return is_plain_text(path) ? "text" : std::string();
}

std::string stamp_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_size);
}

struct FoundFile {
  IndexedSource source;
  fs::path path;
};

// Notes, documents and plain text files of the project, not following symlinks, skipping hidden folders.
std::vector<FoundFile> project_files(const fs::path& root) {
  std::vector<FoundFile> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator() && out.size() < kMaxFiles; it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (!name.empty() && name.front() == '.') {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    const std::string kind = indexed_kind(path);
    if (kind.empty() || name.rfind("~$", 0) == 0) continue;
    if (it->file_size(ec) > (kind == "text" ? kMaxTextBytes : kMaxFileBytes)) continue;
    const std::string relative = fs::relative(path, root, ec).generic_string();
    if (ec || relative.empty()) continue;
    const auto slash = relative.rfind('/');
    out.push_back({{relative, kind, name, slash == std::string::npos ? "" : relative.substr(0, slash), "", stamp_of(path)},
                   path});
  }
  return out;
}

std::vector<Passage> file_passages(const FoundFile& file) {
  std::string bytes;
  try {
    bytes = read_project_file(file.path);
  } catch (const std::exception&) {
    return {};
  }
  if (file.source.kind == "md") return make_passages(markdown_paragraphs(bytes));
  if (file.source.kind == "text") return make_passages(text_lines(bytes));
  auto paragraphs = docx_paragraphs(bytes);
  return paragraphs ? make_passages(*paragraphs) : std::vector<Passage>{};
}

}  // namespace

LibraryIndex::LibraryIndex(const fs::path& file, ProjectsRepo& projects, ConversationsRepo& conversations,
                           SettingsRepo& settings, SecretStore& secrets)
    : store_(file), projects_(projects), conversations_(conversations), settings_(settings), secrets_(secrets) {
  thread_ = std::thread([this] { run(); });
}

LibraryIndex::~LibraryIndex() { stop(); }

void LibraryIndex::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LibraryIndex::request(const std::string& project_id) {
  {
    std::lock_guard lock(mutex_);
    dirty_.insert(project_id);
    seen_.insert(project_id);
  }
  wake_.notify_all();
}

void LibraryIndex::rebuild(const std::string& project_id) {
  {
    std::lock_guard lock(mutex_);
    dropped_.insert(project_id);
    errors_.erase(project_id);
  }
  request(project_id);
}

void LibraryIndex::file_changed(const std::string& project_id, const std::string& path) {
  const fs::path changed(path);
  if (changed.extension().empty() || !indexed_kind(changed).empty()) request(project_id);
}

void LibraryIndex::run() {
  for (;;) {
    std::string project_id;
    bool drop = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !dirty_.empty(); });
      if (stopping_) return;
      project_id = *dirty_.begin();
      dirty_.erase(dirty_.begin());
      drop = dropped_.erase(project_id) > 0;
      busy_ = project_id;
    }
    std::vector<std::string> problems;
    const auto row = projects_.find(project_id);
    try {
      if (!row) {
        store_.remove_project(project_id);
      } else {
        sync(*row, drop);
      }
    } catch (const std::exception& error) {
      problems.push_back(std::string("No se pudieron leer los archivos: ") + error.what());
    }
    try {
      if (row) embed(*row);
    } catch (const std::exception& error) {
      problems.push_back(std::string("No se pudieron calcular los vectores: ") + error.what());
    }
    std::lock_guard lock(mutex_);
    if (problems.empty()) errors_.erase(project_id);
    else errors_[project_id] = std::move(problems);
    busy_.clear();
  }
}

void LibraryIndex::sync(const ProjectRow& project, bool drop) {
  std::lock_guard serial(sync_mutex_);
  sync_locked(project, drop);
}

void LibraryIndex::sync_locked(const ProjectRow& project, bool drop) {
  if (drop) store_.remove_project(project.id);
  const auto root = projects_.usable_root(project);
  if (!root) return;
  std::map<std::string, IndexedSource> known;
  for (auto& source : store_.sources(project.id)) known.emplace(source.key, std::move(source));
  std::set<std::string> present;
  for (const auto& file : project_files(*root)) {
    present.insert(file.source.key);
    const auto it = known.find(file.source.key);
    if (it != known.end() && it->second.stamp == file.source.stamp) continue;
    store_.put_source(project.id, file.source, file_passages(file));
  }
  for (const auto& summary : conversations_.list(project.id)) {
    IndexedSource source{kConversationPrefix + summary.id, "conversation", summary.id, "", summary.title,
                         summary.updated_at};
    present.insert(source.key);
    const auto it = known.find(source.key);
    if (it != known.end() && it->second.stamp == source.stamp) continue;
    const auto conversation = conversations_.get(project.id, summary.id);
    if (!conversation) continue;
    store_.put_source(project.id, source, make_passages(conversation_paragraphs(*conversation)));
  }
  for (const auto& [key, source] : known) {
    if (!present.count(key)) store_.remove_source(project.id, key);
  }
}

bool LibraryIndex::vectors_wanted(const ProjectRow& project) {
  return project.semantic_search && embedding_blocker(load_embedding_settings(settings_), settings_, secrets_).empty();
}

void LibraryIndex::embed(const ProjectRow& project) {
  if (!vectors_wanted(project)) return;
  const EmbeddingSettings settings = load_embedding_settings(settings_);
  const std::string model = settings.effective_model();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    if (!embed_batch(project, settings.provider, model)) break;
  }
}

bool LibraryIndex::embed_batch(const ProjectRow& project, const std::string& provider, const std::string& model) {
  std::lock_guard serial(embed_mutex_);
  const auto batch = store_.unembedded(project.id, model, kEmbedBatch);
  if (batch.empty()) return false;
  std::vector<std::string> inputs;
  for (const auto& p : batch) {
    std::string input = p.label.empty() ? p.text : p.label + "\n" + p.text;
    if (input.size() > kMaxEmbedInput) input.resize(kMaxEmbedInput);
    inputs.push_back(std::move(input));
  }
  const auto vectors = embed_texts(settings_, secrets_, provider, model, inputs);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    store_.set_vector(project.id, batch[i].source_key, batch[i].ordinal, model, vectors[i]);
  }
  return true;
}

Json LibraryIndex::status(const ProjectRow& project) {
  bool first_look = false;
  {
    std::lock_guard lock(mutex_);
    first_look = !seen_.count(project.id);
  }
  if (first_look) request(project.id);
  const EmbeddingSettings settings = load_embedding_settings(settings_);
  const IndexCounts counts = store_.counts(project.id, settings.effective_model());
  // Without vectors to make for this project there is no provider and nothing waits.
  const bool vectors = vectors_wanted(project);
  Json reply = {{"files", counts.sources},
                {"chunks", counts.passages},
                {"pending", vectors ? counts.sources_waiting : 0},
                {"embedded", counts.embedded},
                {"provider", vectors ? settings.provider : std::string()},
                {"semanticSearch", project.semantic_search}};
  std::lock_guard lock(mutex_);
  reply["indexing"] = busy_ == project.id || dirty_.count(project.id) > 0;
  const auto it = errors_.find(project.id);
  reply["errors"] = it != errors_.end() ? Json(it->second) : Json::array();
  return reply;
}

namespace {

Json unavailable(const std::string& reason) {
  return {{"available", false}, {"reason", reason},      {"nodes", Json::array()}, {"edges", Json::array()},
          {"pending", 0},       {"excluded", 0},         {"projects", Json::array()}, {"truncated", false}};
}

}  // namespace

void LibraryIndex::collect_sources(const ProjectRow& project, const std::string& model, std::vector<MapSource>& out) {
  std::map<std::string, std::size_t> by_key;
  for (auto& source : store_.sources(project.id)) {
    if (source.kind == "text") continue;  // the map shows notes, documents and conversations
    const bool pinned = source.dir == "contexto" &&
                        std::find(project.pinned.begin(), project.pinned.end(), source.name) != project.pinned.end();
    by_key[source.key] = out.size();
    out.push_back({project.id, std::move(source), pinned, {}});
  }
  for (auto& passage : store_.passages(project.id, model)) {
    if (const auto it = by_key.find(passage.source_key); it != by_key.end()) {
      out[it->second].passages.push_back(std::move(passage));
    }
  }
}

Json LibraryIndex::project_map(const ProjectRow& project) {
  if (!project.semantic_search) return unavailable("semantica-apagada");
  const EmbeddingSettings settings = load_embedding_settings(settings_);
  if (const std::string blocker = embedding_blocker(settings, settings_, secrets_); !blocker.empty()) {
    return unavailable(blocker);
  }
  request(project.id);
  const std::string model = settings.effective_model();
  std::vector<MapSource> sources;
  collect_sources(project, model, sources);
  const MapGraph graph = build_map_graph(std::move(sources));
  Json reply = unavailable("");
  reply["available"] = true;
  reply.erase("reason");
  reply["nodes"] = graph.nodes;
  reply["edges"] = graph.edges;
  reply["truncated"] = graph.truncated;
  reply["pending"] = store_.counts(project.id, model).sources_waiting;
  reply["projects"] = Json::array({{{"id", project.id}, {"name", project.name}}});
  return reply;
}

Json LibraryIndex::global_map() {
  const EmbeddingSettings settings = load_embedding_settings(settings_);
  if (const std::string blocker = embedding_blocker(settings, settings_, secrets_); !blocker.empty()) {
    return unavailable(blocker);
  }
  const std::string model = settings.effective_model();
  std::vector<MapSource> sources;
  Json projects = Json::array();
  int excluded = 0;
  int pending = 0;
  for (const auto& project : projects_.list()) {
    if (!project.semantic_search || !projects_.usable_root(project)) {
      ++excluded;
      continue;
    }
    request(project.id);
    projects.push_back({{"id", project.id}, {"name", project.name}});
    collect_sources(project, model, sources);
    pending += store_.counts(project.id, model).sources_waiting;
  }
  const MapGraph graph = build_map_graph(std::move(sources));
  return {{"available", true},       {"nodes", graph.nodes},         {"edges", graph.edges}, {"pending", pending},
          {"excluded", excluded},    {"projects", std::move(projects)}, {"truncated", graph.truncated}};
}

}  // namespace quillory::backend

/*
 * Builds the state that the route handlers share, starts its background parts and writes their
 * JSON replies. The constructor opens the stores, clears leftover temporary files and then starts
 * automations, the library, the file watcher and the assistant runs, in an order where each part
 * finds what it uses. File changes flow from the watcher to the event bus, the automations and the
 * library. Handlers reach a project through the registry, and refresh_watches brings the watcher
 * into line with it. The stop method ends the workers before it closes the event streams.
 */
#include "api/service_state.h"

#include "agent/agent_runs.h"
#include "automations/automation_engine.h"
#include "core/api_error.h"
#include "core/atomic_file.h"
#include "google/google_auth.h"
#include "library/library_index.h"

namespace quillory::backend {
namespace {

// 10000 -> "10.000", as the interface writes numbers.
std::string grouped_number(std::size_t value) {
  std::string digits = std::to_string(value);
  // Working from the right keeps the positions still to come valid: 1234567 gets a dot at 4, then
  // at 1, giving 1.234.567. The index is signed because it goes below zero for short numbers, and
  // stopping at 0 keeps 100 from becoming ".100".
  for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ".");
  }
  return digits;
}

// Gives the first part of a relative path if it is one of the project folders, otherwise empty
// text. Without a slash, find returns npos and the whole text is tested.
std::string folder_of(const std::string& relative) {
  const std::string first = relative.substr(0, relative.find('/'));
  return is_project_folder(first) ? first : std::string();
}

}  // namespace

ServiceState::ServiceState(ServiceConfig config)
    : config_(std::move(config)),
      db_(config_.data_dir / "quillory.db"),
      projects_(db_, folder_rules(config_.home_dir, config_.data_dir, config_.config_dir)),
      settings_(db_),
      conversations_(db_),
      secrets_(config_.config_dir / "secrets.json") {
  // Temporary files of writes that a kill cut short: nothing writes before this point.
  const auto started = std::chrono::system_clock::now();
  remove_atomic_write_leftovers(config_.config_dir, started, false);
  remove_atomic_write_leftovers(config_.data_dir, started, false);
  for (const ProjectRow& row : projects_.list()) {
    // Projects whose folder is missing or refused are skipped, so nothing is deleted there.
    if (const auto root = projects_.usable_root(row)) remove_atomic_write_leftovers(*root, started, true);
  }
  // The watcher's callback uses the automations and the library without a null test, so both must
  // exist before the watcher is created below.
  automations_ = std::make_unique<AutomationEngine>(db_, projects_, events_, secrets_);
  automations_->start_scheduler();
  google_ = std::make_unique<GoogleAuth>(config_.google, settings_, secrets_);
  library_ = std::make_unique<LibraryIndex>(config_.data_dir / "library.db", projects_, conversations_, settings_, secrets_);
  watcher_ = std::make_unique<FileWatcher>(
      [this](const std::string& project_id, const std::string& path) {
        Json event{{"type", "file.changed"}, {"projectId", project_id}, {"path", path}};
        // "dir" is left out for files outside the project folders, so receivers must not expect it
        // in each event.
        if (const std::string dir = folder_of(path); !dir.empty()) event["dir"] = dir;
        events_.publish(event);
        automations_->file_changed(project_id, path);
        library_->file_changed(project_id, path);
      },
      config_.watch_debounce,
      [this](const std::string& project_id, std::size_t limit) {
        events_.publish({{"type", "project.watch_limit"},
                         {"projectId", project_id},
                         {"limit", limit},
                         {"message", "El proyecto tiene más de " + grouped_number(limit) +
                                         " carpetas: solo se siguen los cambios de las primeras " +
                                         grouped_number(limit) + "."}});
      },
      config_.watch_folder_limit);
  // Must come after watcher_ is assigned, because refresh_watches calls through it.
  refresh_watches();
  agent_runs_ = std::make_unique<AgentRuns>(*this);
}

// Ends the runs while the other members are still alive. The destructor is defined in this file
// because the unique_ptr members need the complete types that the header only declares.
ServiceState::~ServiceState() { agent_runs_.reset(); }

ProjectRow ServiceState::require_project(const std::string& id) {
  auto row = projects_.find(id);
  if (!row) throw not_found("El proyecto no existe.");
  return *row;
}

OpenProject ServiceState::open_project(const std::string& id) {
  ProjectRow row = require_project(id);
  // The resolver is built before the row is moved into the result, since checked_root still reads
  // it.
  PathResolver paths(projects_.checked_root(row));
  return OpenProject{std::move(row), std::move(paths)};
}

WebhookAddress ServiceState::webhook_address() const {
  // Returns a copy made under the lock, so a caller never reads the strings while
  // set_webhook_address replaces them.
  std::lock_guard lock(webhook_mutex_);
  return webhook_address_;
}

void ServiceState::set_webhook_address(WebhookAddress address) {
  std::lock_guard lock(webhook_mutex_);
  webhook_address_ = std::move(address);
}

// Must be called after a change to the registry. It passes the full list again, without projects
// whose folder can't be used now.
void ServiceState::refresh_watches() {
  std::vector<WatchedProject> watched;
  for (const auto& row : projects_.list()) {
    if (auto root = projects_.usable_root(row)) watched.push_back({row.id, *root});
  }
  watcher_->watch(watched);
}

void ServiceState::stop() {
  // The workers go first: the automations were given events_ and may still use it until they have
  // shut down.
  agent_runs_->shutdown();
  automations_->shutdown();
  library_->stop();
  events_.close();
  runs_.close();
}

void reply_json(httplib::Response& response, const Json& body, int status) {
  response.status = status;
  response.set_content(dump_json(body), "application/json");
}

void reply_empty(httplib::Response& response) { response.status = 204; }

void reply_error(httplib::Response& response, int status, const std::string& message, const std::string& reason,
                 const std::string& card) {
  Json body{{"message", message}};
  // Optional fields are left out when empty instead of being sent as empty text.
  if (!reason.empty()) body["reason"] = reason;
  if (!card.empty()) body["card"] = card;
  reply_json(response, body, status);
}

}  // namespace quillory::backend

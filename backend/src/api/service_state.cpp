#include "api/service_state.h"

#include "agent/agent_runs.h"
#include "automations/automation_engine.h"
#include "core/api_error.h"
#include "google/google_auth.h"
#include "library/library_index.h"

namespace quillory::backend {
namespace {

std::string folder_of(const std::string& relative) {
  const std::string first = relative.substr(0, relative.find('/'));
  return is_project_folder(first) ? first : std::string();
}

}  // namespace

ServiceState::ServiceState(ServiceConfig config)
    : config_(std::move(config)),
      db_(config_.data_dir / "quillory.db"),
      projects_(db_),
      settings_(db_),
      conversations_(db_),
      secrets_(config_.config_dir / "secrets.json") {
  automations_ = std::make_unique<AutomationEngine>(db_, projects_, events_, secrets_);
  automations_->start_scheduler();
  google_ = std::make_unique<GoogleAuth>(config_.google, settings_, secrets_);
  library_ = std::make_unique<LibraryIndex>(config_.data_dir / "library.db", projects_, conversations_, settings_, secrets_);
  watcher_ = std::make_unique<FileWatcher>(
      [this](const std::string& project_id, const std::string& path) {
        Json event{{"type", "file.changed"}, {"projectId", project_id}, {"path", path}};
        if (const std::string dir = folder_of(path); !dir.empty()) event["dir"] = dir;
        events_.publish(event);
        automations_->file_changed(project_id, path);
        library_->file_changed(project_id, path);
      },
      config_.watch_debounce);
  refresh_watches();
  agent_runs_ = std::make_unique<AgentRuns>(*this);
}

ServiceState::~ServiceState() { agent_runs_.reset(); }

ProjectRow ServiceState::require_project(const std::string& id) {
  auto row = projects_.find(id);
  if (!row) throw not_found("El proyecto no existe.");
  return *row;
}

OpenProject ServiceState::open_project(const std::string& id) {
  ProjectRow row = require_project(id);
  PathResolver paths(row.path);
  return OpenProject{std::move(row), std::move(paths)};
}

WebhookAddress ServiceState::webhook_address() const {
  std::lock_guard lock(webhook_mutex_);
  return webhook_address_;
}

void ServiceState::set_webhook_address(WebhookAddress address) {
  std::lock_guard lock(webhook_mutex_);
  webhook_address_ = std::move(address);
}

void ServiceState::refresh_watches() {
  std::vector<WatchedProject> watched;
  for (const auto& row : projects_.list()) {
    std::error_code ec;
    if (std::filesystem::is_directory(row.path, ec)) watched.push_back({row.id, row.path});
  }
  watcher_->watch(watched);
}

void ServiceState::stop() {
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
  if (!reason.empty()) body["reason"] = reason;
  if (!card.empty()) body["card"] = card;
  reply_json(response, body, status);
}

}  // namespace quillory::backend

#pragma once
// Everything the route handlers share: storage, secrets, event streams, configuration.
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "core/json_util.h"
#include "events/event_bus.h"
#include "events/file_watcher.h"
#include "events/run_events.h"
#include "files/path_resolver.h"
#include "google/google_config.h"
#include "http/connection_gate.h"
#include "http/router.h"
#include "net/address_guard.h"
#include "store/conversations_repo.h"
#include "store/database.h"
#include "store/projects_repo.h"
#include "store/secrets.h"
#include "store/settings_repo.h"

namespace quillory::backend {

struct ServiceConfig {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string token;
  bool dev = false;
  std::filesystem::path data_dir;
  std::filesystem::path config_dir;
  std::filesystem::path home_dir;
  std::string renderer_url;
  std::string renderer_token;
  std::chrono::milliseconds keepalive{15000};
  std::chrono::milliseconds watch_debounce{100};
  std::size_t watch_folder_limit = FileWatcher::kMaxFoldersPerProject;
  // Connection limits: head deadline, caps per client and in total, workers.
  GateLimits connections;
  // Assistant runs.
  FetchPolicy fetch_policy;
  std::chrono::milliseconds tool_answer_timeout{std::chrono::minutes(10)};
  std::chrono::milliseconds unfollowed_timeout{std::chrono::minutes(3)};
  std::chrono::milliseconds run_retention{std::chrono::minutes(10)};
  std::array<int, 4> step_budgets{8, 16, 30, 50};
  std::chrono::milliseconds research_time{std::chrono::minutes(4)};
  // Outgoing mail: replaces the system trust store when set (tests).
  std::string smtp_ca_file;
  // The account service; empty means accounts are unavailable on this computer.
  std::string account_service_url;
  GoogleConfig google;
};

class AgentRuns;
class AutomationEngine;
class LibraryIndex;
class GoogleAuth;

// Where other programs on this computer send webhook notices.
struct WebhookAddress {
  std::string base_url;  // empty until (or unless) the webhook server is bound
  std::string notice;    // why the address changed at this start, when it did
};

struct OpenProject {
  ProjectRow row;
  PathResolver paths;
};

class ServiceState {
 public:
  explicit ServiceState(ServiceConfig config);
  ~ServiceState();

  const ServiceConfig& config() const { return config_; }
  ProjectsRepo& projects() { return projects_; }
  SettingsRepo& settings() { return settings_; }
  ConversationsRepo& conversations() { return conversations_; }
  SecretStore& secrets() { return secrets_; }
  EventBus& events() { return events_; }
  RunRegistry& runs() { return runs_; }
  AgentRuns& agent_runs() { return *agent_runs_; }
  AutomationEngine& automations() { return *automations_; }
  LibraryIndex& library() { return *library_; }
  GoogleAuth& google() { return *google_; }

  // The registered project `id` with a resolver on its folder; 404 otherwise.
  OpenProject open_project(const std::string& id);
  ProjectRow require_project(const std::string& id);
  WebhookAddress webhook_address() const;
  void set_webhook_address(WebhookAddress address);
  // Re-reads the registry into the file watcher.
  void refresh_watches();
  void stop();

 private:
  ServiceConfig config_;
  Database db_;
  ProjectsRepo projects_;
  SettingsRepo settings_;
  ConversationsRepo conversations_;
  SecretStore secrets_;
  EventBus events_;
  RunRegistry runs_;
  // Before the watcher, whose thread reports file events to them.
  std::unique_ptr<AutomationEngine> automations_;
  std::unique_ptr<LibraryIndex> library_;
  std::unique_ptr<GoogleAuth> google_;
  std::unique_ptr<FileWatcher> watcher_;
  mutable std::mutex webhook_mutex_;
  WebhookAddress webhook_address_;
  // Last, so that run threads end before the stores they use.
  std::unique_ptr<AgentRuns> agent_runs_;
};

// Reply helpers.
void reply_json(httplib::Response& response, const Json& body, int status = 200);
void reply_empty(httplib::Response& response);
void reply_error(httplib::Response& response, int status, const std::string& message, const std::string& reason = {},
                 const std::string& card = {});

// Route tables, one per area.
void register_system_routes(Router& router, ServiceState& state);
void register_project_routes(Router& router, ServiceState& state);
void register_file_routes(Router& router, ServiceState& state);
void register_conversation_routes(Router& router, ServiceState& state);
void register_settings_routes(Router& router, ServiceState& state);
void register_llm_routes(Router& router, ServiceState& state);
void register_agent_routes(Router& router, ServiceState& state);
void register_image_routes(Router& router, ServiceState& state);
void register_automation_routes(Router& router, ServiceState& state);
void register_mail_routes(Router& router, ServiceState& state);
void register_account_routes(Router& router, ServiceState& state);
void register_library_routes(Router& router, ServiceState& state);
void register_google_routes(Router& router, ServiceState& state);
// The webhook notice route, served apart on the webhook server.
void register_webhook_routes(Router& router, ServiceState& state);

}  // namespace quillory::backend

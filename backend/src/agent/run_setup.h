#pragma once
// Turns a run request from the page into what the run loop needs: the provider and
// model, the level's budget and review, the tools offered, and the prompt.
#include <memory>
#include <string>
#include <vector>

#include "api/service_state.h"
#include "llm/chat_types.h"
#include "llm/provider_catalog.h"

namespace quillory::backend {

struct LevelPolicy {
  int id = 2;
  int max_steps = 16;
  bool review = false;  // a last pass that checks the document before delivering
  bool web = false;     // may search and read the web
  int max_tokens = 8192;
  const char* gateway_model = "";
};

LevelPolicy level_policy(int level, const ServiceConfig& config);
// The gateway's model for a level: the one set for this installation, else the level's own.
std::string gateway_model(ServiceState& state, const LevelPolicy& level);

struct RunSetup {
  const ProviderInfo* provider = nullptr;
  std::string model;
  LevelPolicy level;
  bool level_applies = false;  // the included provider choosing its model by level
  std::string system;
  std::vector<ChatTurn> turns;
  std::vector<ToolSpec> tools;
  std::string project_id;
  std::string conversation_id;
  // The research judge (investigate).
  std::string judge_model;
  bool judge_sees_captures = true;
};

// Throws ApiError 400 with a message for the user.
RunSetup prepare_run(ServiceState& state, const nlohmann::json& request);
std::string build_system_prompt(const nlohmann::json& request, const std::string& project_name);

}  // namespace quillory::backend

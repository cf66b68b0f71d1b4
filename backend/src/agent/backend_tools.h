#pragma once
// The tools the service runs itself, shown to the page as steps.
#include <atomic>
#include <optional>
#include <string>

#include "api/service_state.h"
#include "agent/web_access.h"
#include "llm/chat_types.h"

namespace quillory::backend {

struct BackendToolContext {
  ServiceState& state;
  std::string project_id;  // empty when no project is open
  std::string conversation_id;
  const std::atomic<bool>& cancel;
};

struct BackendToolResult {
  bool ok = true;
  std::string output;   // what the model reads
  std::string summary;  // one line for the page's step list
  std::optional<nlohmann::json> plan;           // update_plan only
  std::optional<std::string> screenshot_base64;  // screenshot_url only
};

BackendToolResult run_backend_tool(const ToolCall& call, BackendToolContext& context);

WebSettings web_settings(ServiceState& state);

}  // namespace quillory::backend

#pragma once
// The investigate tool inside a run: the service's search service and page reader, the
// run's provider, and the judge the user chose ("zelk": the run's own model, which also
// looks at page captures; "modelo_barato": the provider's cheaper model, text only).
#include <atomic>
#include <string>

#include "agent/backend_tools.h"
#include "agent/research.h"
#include "agent/run_setup.h"

namespace quillory::backend {

inline constexpr const char* kInvestigateTool = "investigate";

struct ResearchPreferences {
  bool orchestrator = true;  // "Por fases"; false: the model searches and reads step by step
  std::string judge = "zelk";
};

ResearchPreferences research_preferences(SettingsRepo& settings);

// The model that judges for `judge` on this provider.
std::string judge_model(ServiceState& state, const ProviderInfo& provider, const std::string& run_model,
                        const std::string& judge);

BackendToolResult run_investigate(const ToolCall& call, ServiceState& state, const RunSetup& setup,
                                  ChatProvider& provider, const ResearchEvents& emit, const std::atomic<bool>& cancel);

}  // namespace quillory::backend

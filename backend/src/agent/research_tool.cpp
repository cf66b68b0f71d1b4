#include "agent/research_tool.h"

#include <string_view>

#include "core/text.h"

namespace quillory::backend {
namespace {

using Json = nlohmann::json;

// What the research reads and searches: the same doors as fetch_url and web_search.
class ServiceWeb : public ResearchWeb {
 public:
  explicit ServiceWeb(WebSettings web) : web_(std::move(web)) {}
  std::vector<SearchHit> search(const std::string& query, const std::atomic<bool>& stop) override {
    return search_web(web_, query, stop);
  }
  PageText read(const std::string& url, bool screenshot, const std::atomic<bool>& stop) override {
    return read_page(web_, url, screenshot, stop);
  }

 private:
  WebSettings web_;
};

std::string input_text(const ToolCall& call, const char* key) {
  const auto it = call.input.find(key);
  return it != call.input.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

ResearchPreferences research_preferences(SettingsRepo& settings) {
  ResearchPreferences preferences;
  const auto stored = settings.get(kPreferencesSetting);
  if (!stored || !stored->is_object()) return preferences;
  const auto research = stored->find("research");
  if (research == stored->end() || !research->is_object()) return preferences;
  if (const auto it = research->find("orchestrator"); it != research->end() && it->is_boolean()) {
    preferences.orchestrator = it->get<bool>();
  }
  if (research->value("judge", Json()) == "modelo_barato") preferences.judge = "modelo_barato";
  return preferences;
}

std::string judge_model(ServiceState& state, const ProviderInfo& provider, const std::string& run_model,
                        const std::string& judge) {
  if (judge != "modelo_barato") return run_model;
  // Each provider's small, inexpensive model that still reads JSON instructions well.
  // When it is not found where the provider is reached (a local server speaking the
  // protocol, say), the research falls back to the run's own model.
  const std::string_view id = provider.id;
  if (provider.included) return gateway_model(state, level_policy(1, state.config()));
  if (id == "anthropic") return "claude-haiku-4-5";
  if (id == "openai") return "gpt-4o-mini";
  if (id == "vercel") return "openai/gpt-4o-mini";
  return run_model;
}

BackendToolResult run_investigate(const ToolCall& call, ServiceState& state, const RunSetup& setup,
                                  ChatProvider& provider, const ResearchEvents& emit, const std::atomic<bool>& cancel) {
  const std::string goal = trim(input_text(call, "goal"));
  if (goal.empty()) {
    const std::string message = "Falta el objetivo de la investigación.";
    return {false, message, message, std::nullopt, std::nullopt};
  }
  const std::string mode = input_text(call, "mode").empty() ? input_text(call, "level") : input_text(call, "mode");
  const bool extraction = mode == "extraccion";
  ServiceWeb web(web_settings(state));
  ResearchModels models{provider, setup.model, setup.judge_model, setup.judge_sees_captures};
  const ResearchResult result = run_research(goal, extraction, web, models,
                                             research_limits(extraction, state.config().research_time), emit, cancel);
  return {result.ok, result.output, result.summary, std::nullopt, std::nullopt};
}

}  // namespace quillory::backend

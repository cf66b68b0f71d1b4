#include "agent/agent_run.h"

#include <cstdio>

#include "agent/backend_tools.h"
#include "agent/research_tool.h"
#include "agent/tool_catalog.h"

namespace quillory::backend {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto kWaitSlice = std::chrono::milliseconds(100);
constexpr const char* kReviewNotice = "Revisando el documento antes de entregarlo…";
constexpr const char* kReviewInstruction =
    "Antes de entregar, revisa el documento con read_document: coherencia, datos, cifras, marcas sin completar y "
    "formato. Corrige con las herramientas lo que haga falta. Si todo está bien, responde solo «Listo».";

class ToolTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Json tool_record(const std::string& id, const ToolCall& call) {
  return {{"id", id}, {"name", call.name}, {"input", call.input}};
}

}  // namespace

AgentRun::AgentRun(ServiceState& state, std::shared_ptr<RunLog> log, RunSetup setup,
                   std::unique_ptr<ChatProvider> provider)
    : state_(state), log_(std::move(log)), setup_(std::move(setup)), provider_(std::move(provider)) {}

AgentRun::~AgentRun() {
  cancel();
  join();
}

void AgentRun::start() {
  thread_ = std::thread([this] { loop(); });
}

void AgentRun::join() {
  if (thread_.joinable()) thread_.join();
}

void AgentRun::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancel_ = true;
  }
  answered_.notify_all();
}

Clock::time_point AgentRun::finished_at() const {
  std::lock_guard lock(mutex_);
  return finished_at_;
}

AgentRun::Answer AgentRun::answer(const std::string& call_id, bool ok, std::string output) {
  {
    std::lock_guard lock(mutex_);
    const auto it = calls_.find(call_id);
    if (it == calls_.end()) return Answer::UnknownCall;
    if (it->second) return Answer::AlreadyAnswered;
    if (finished_) return Answer::RunFinished;
    it->second = ToolAnswer{ok, std::move(output)};
  }
  answered_.notify_all();
  return Answer::Accepted;
}

void AgentRun::loop() {
  try {
    run_turns();
  } catch (const ProviderError& error) {
    log_->append({{"type", "run.failed"}, {"message", error.what()}});
  } catch (const ToolTimeout& error) {
    log_->append({{"type", "run.failed"}, {"message", error.what()}});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "core-engine: assistant run failed: %s\n", error.what());
    log_->append({{"type", "run.failed"}, {"message", "Error interno del asistente."}});
  }
  // Whatever happened above, the stream gets its one terminal event (ignored when sent).
  log_->append({{"type", "run.failed"}, {"message", "La ejecución terminó sin respuesta."}});
  {
    std::lock_guard lock(mutex_);
    finished_at_ = Clock::now();
    finished_ = true;
  }
  answered_.notify_all();
}

void AgentRun::complete(const char* stop_reason) {
  log_->append({{"type", "run.completed"},
                {"stopReason", stop_reason},
                {"model", setup_.model},
                {"reviewed", reviewed_},
                {"reviewCorrections", review_corrections_}});
}

void AgentRun::run_turns() {
  Json started{{"type", "run.started"}, {"model", setup_.model}};
  if (setup_.level_applies) started["qualityLevel"] = setup_.level.id;
  log_->append(std::move(started));

  ChatRequest request{setup_.model, setup_.system, setup_.turns, setup_.tools, setup_.level.max_tokens};
  bool changed_document = false;
  bool reviewing = false;
  int steps = 0;
  while (true) {
    if (cancel_) return complete("cancelled");
    const ChatResult result = provider_->complete(
        request,
        [&](std::string_view text) {
          // The review's own words stay out of the reply.
          if (!reviewing) log_->append({{"type", "text.delta"}, {"text", std::string(text)}});
        },
        cancel_);
    if (cancel_) return complete("cancelled");
    request.turns.push_back({ChatTurn::Role::Assistant, result.text, result.tool_calls, {}, true, {}});
    if (result.tool_calls.empty()) {
      if (setup_.level.review && changed_document && !reviewing) {
        reviewing = true;
        reviewed_ = true;
        log_->append({{"type", "notice"}, {"message", kReviewNotice}});
        request.turns.push_back({ChatTurn::Role::User, kReviewInstruction, {}, {}, true, {}});
        continue;
      }
      return complete("end_turn");
    }
    for (const ToolCall& call : result.tool_calls) {
      if (cancel_) return complete("cancelled");
      const bool local = is_local_tool(call.name);
      request.turns.push_back(local ? local_tool(call) : backend_tool(call));
      if (cancel_) return complete("cancelled");
      if (local && changes_document(call.name) && request.turns.back().tool_ok) {
        changed_document = true;
        if (reviewing) ++review_corrections_;
      }
    }
    if (++steps >= setup_.level.max_steps) return complete("max_steps");
  }
}

std::string AgentRun::page_call_id(const std::string& model_id) {
  // Some local servers number calls afresh each turn; the page needs ids unique per run.
  std::lock_guard lock(mutex_);
  std::string id = model_id.empty() ? "call" : model_id;
  for (int n = 2; calls_.count(id) > 0; ++n) id = (model_id.empty() ? "call" : model_id) + "_" + std::to_string(n);
  calls_[id] = std::nullopt;
  return id;
}

ChatTurn AgentRun::local_tool(const ToolCall& call) {
  const std::string id = page_call_id(call.id);
  log_->append({{"type", "tool.request"}, {"tool", tool_record(id, call)}});
  const auto deadline = Clock::now() + state_.config().tool_answer_timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    if (calls_[id]) break;
    if (cancel_) return {ChatTurn::Role::ToolResult, "Cancelado.", {}, call.id, false, {}};
    if (Clock::now() >= deadline) {
      throw ToolTimeout("La herramienta " + call.name + " no respondió a tiempo.");
    }
    lock.unlock();
    const bool followed = log_->followed_within(state_.config().unfollowed_timeout);
    lock.lock();
    if (!followed) {
      // Nobody reads the run any more (the page closed): stop instead of waiting.
      cancel_ = true;
      continue;
    }
    answered_.wait_for(lock, kWaitSlice, [&] { return cancel_.load() || calls_[id].has_value(); });
  }
  const ToolAnswer& reply = *calls_[id];
  return {ChatTurn::Role::ToolResult, reply.output, {}, call.id, reply.ok, {}};
}

ChatTurn AgentRun::backend_tool(const ToolCall& call) {
  const std::string id = page_call_id(call.id);
  const Json tool = tool_record(id, call);
  log_->append({{"type", "step.started"}, {"tool", tool}});
  BackendToolContext context{state_, setup_.project_id, setup_.conversation_id, cancel_};
  const BackendToolResult result =
      call.name == kInvestigateTool
          ? run_investigate(call, state_, setup_, *provider_, [this](Json event) { log_->append(std::move(event)); }, cancel_)
          : run_backend_tool(call, context);
  Json completed{{"type", "step.completed"}, {"tool", tool}, {"summary", result.summary}, {"ok", result.ok}};
  if (!result.ok) completed["message"] = result.output;
  log_->append(std::move(completed));
  if (result.plan) log_->append({{"type", "plan.updated"}, {"plan", *result.plan}, {"tool", tool}});
  return {ChatTurn::Role::ToolResult, result.output, {}, call.id, result.ok, result.screenshot_base64.value_or("")};
}

}  // namespace quillory::backend

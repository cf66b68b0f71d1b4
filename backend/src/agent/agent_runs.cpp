#include "agent/agent_runs.h"

#include <vector>

#include "agent/agent_run.h"
#include "core/api_error.h"
#include "core/random_id.h"

namespace quillory::backend {

AgentRuns::AgentRuns(ServiceState& state) : state_(state) {}

AgentRuns::~AgentRuns() { shutdown(); }

Json AgentRuns::start(const Json& request) {
  sweep();
  RunSetup setup = prepare_run(state_, request);
  ProviderAccess access(state_.settings(), state_.secrets());
  auto provider = access.client(*setup.provider);
  const std::string id = "run_" + random_hex(12);
  const std::string model = setup.model;
  auto run = std::make_shared<AgentRun>(state_, state_.runs().create(id), std::move(setup), std::move(provider));
  {
    std::lock_guard lock(mutex_);
    if (closed_) throw ApiError(503, "El motor local se está cerrando.");
    runs_[id] = run;
  }
  run->start();
  return {{"runId", id}, {"model", model}};
}

std::shared_ptr<AgentRun> AgentRuns::find(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  const auto it = runs_.find(run_id);
  if (it == runs_.end()) throw not_found("La ejecución no existe.");
  return it->second;
}

void AgentRuns::answer(const std::string& run_id, const Json& body) {
  sweep();
  const std::string call_id = require_string(body, "callId");
  const auto ok = body.find("ok");
  if (ok == body.end() || !ok->is_boolean()) throw bad_request("Falta \"ok\" (verdadero o falso).");
  const auto output = body.find("output");
  if (output != body.end() && !output->is_string()) throw bad_request("\"output\" debe ser un texto.");
  const std::string text = output == body.end() ? std::string() : output->get<std::string>();
  switch (find(run_id)->answer(call_id, ok->get<bool>(), text)) {
    case AgentRun::Answer::Accepted: return;
    case AgentRun::Answer::UnknownCall: throw not_found("La ejecución no pidió esa herramienta.");
    case AgentRun::Answer::AlreadyAnswered: throw conflict("Esa herramienta ya tiene respuesta.");
    case AgentRun::Answer::RunFinished: throw conflict("La ejecución ya terminó.");
  }
}

void AgentRuns::cancel(const std::string& run_id) { find(run_id)->cancel(); }

void AgentRuns::sweep() {
  std::vector<std::shared_ptr<AgentRun>> expired;
  {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = runs_.begin(); it != runs_.end();) {
      if (it->second->finished() && now - it->second->finished_at() > state_.config().run_retention) {
        state_.runs().remove(it->first);
        expired.push_back(std::move(it->second));
        it = runs_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& run : expired) run->join();
}

void AgentRuns::shutdown() {
  std::map<std::string, std::shared_ptr<AgentRun>> runs;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    runs.swap(runs_);
  }
  for (auto& [id, run] : runs) run->cancel();
  for (auto& [id, run] : runs) run->join();
}

}  // namespace quillory::backend

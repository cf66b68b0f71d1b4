#pragma once
// The assistant runs of this service: start, tool answers, cancel, and how long a
// finished run stays readable.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/json_util.h"

namespace quillory::backend {

class AgentRun;
class ServiceState;

class AgentRuns {
 public:
  explicit AgentRuns(ServiceState& state);
  ~AgentRuns();

  // {runId, model}; the run goes on on its own thread. Throws ApiError 400.
  Json start(const Json& request);
  // Throws ApiError: 404 unknown run or call, 409 answered twice or run over.
  void answer(const std::string& run_id, const Json& body);
  void cancel(const std::string& run_id);
  // Cancels every run and waits for their threads.
  void shutdown();

 private:
  std::shared_ptr<AgentRun> find(const std::string& run_id);
  void sweep();

  ServiceState& state_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<AgentRun>> runs_;
  bool closed_ = false;
};

}  // namespace quillory::backend

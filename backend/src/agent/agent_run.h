#pragma once
// One assistant run on its own thread: model turns, tool calls (the page's through the
// tool handshake, the service's own as steps) and exactly one terminal event.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "agent/run_setup.h"
#include "events/run_events.h"
#include "llm/chat_types.h"

namespace quillory::backend {

class AgentRun {
 public:
  AgentRun(ServiceState& state, std::shared_ptr<RunLog> log, RunSetup setup, std::unique_ptr<ChatProvider> provider);
  ~AgentRun();
  AgentRun(const AgentRun&) = delete;
  AgentRun& operator=(const AgentRun&) = delete;

  void start();
  void cancel();
  void join();

  enum class Answer { Accepted, UnknownCall, AlreadyAnswered, RunFinished };
  Answer answer(const std::string& call_id, bool ok, std::string output);

  bool finished() const { return finished_.load(); }
  std::chrono::steady_clock::time_point finished_at() const;

 private:
  struct ToolAnswer {
    bool ok = true;
    std::string output;
  };

  void loop();
  void run_turns();
  void complete(const char* stop_reason);
  ChatTurn local_tool(const ToolCall& call);
  ChatTurn backend_tool(const ToolCall& call);
  std::string page_call_id(const std::string& model_id);

  ServiceState& state_;
  std::shared_ptr<RunLog> log_;
  RunSetup setup_;
  std::unique_ptr<ChatProvider> provider_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> finished_{false};
  bool reviewed_ = false;
  int review_corrections_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::map<std::string, std::optional<ToolAnswer>> calls_;  // every requested call; answered ones hold the answer
  std::chrono::steady_clock::time_point finished_at_;
  std::thread thread_;
};

}  // namespace quillory::backend

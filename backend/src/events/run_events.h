#pragma once
// The event logs of assistant runs: each event gets a growing id, and a reader can
// resume after the last id it saw. The log ends with "run.completed" or "run.failed".
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillory::backend {

class RunLog {
 public:
  // Stamps `id` on the event and returns it; ignored once the run has ended.
  std::int64_t append(nlohmann::json event);

  struct Batch {
    std::vector<nlohmann::json> events;
    bool finished = false;  // the terminal event is in this batch or was sent before
    bool closed = false;    // the service is shutting down
  };
  // Events with id > after; waits up to `timeout` when there are none yet.
  Batch after(std::int64_t after, std::chrono::milliseconds timeout);
  void close();
  // True while a reader waits on the log or one read it within `window`.
  bool followed_within(std::chrono::milliseconds window);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> events_;
  bool finished_ = false;
  bool closed_ = false;
  int readers_ = 0;
  std::chrono::steady_clock::time_point last_read_ = std::chrono::steady_clock::now();
};

class RunRegistry {
 public:
  std::shared_ptr<RunLog> create(const std::string& run_id);
  std::shared_ptr<RunLog> find(const std::string& run_id);
  void remove(const std::string& run_id);
  void close();

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<RunLog>> runs_;
};

bool is_terminal_run_event(const nlohmann::json& event);

}  // namespace quillory::backend

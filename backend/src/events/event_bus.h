#pragma once
// Fan-out of the general event stream: every open /api/events connection holds a
// subscription with its own bounded queue.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace quillory::backend {

class EventSubscription {
 public:
  // Waits up to `timeout`; nullopt on time-out or once the bus is closed.
  std::optional<nlohmann::json> next(std::chrono::milliseconds timeout);
  bool closed();

 private:
  friend class EventBus;
  void push(const nlohmann::json& event);
  void close();

  static constexpr std::size_t kMaxQueued = 1024;  // a stalled reader loses the oldest events
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<nlohmann::json> queue_;
  bool closed_ = false;
};

class EventBus {
 public:
  std::shared_ptr<EventSubscription> subscribe();
  void publish(const nlohmann::json& event);
  // Ends every stream (shutdown).
  void close();
  std::size_t subscriber_count();

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<EventSubscription>> subscribers_;
  bool closed_ = false;
};

}  // namespace quillory::backend

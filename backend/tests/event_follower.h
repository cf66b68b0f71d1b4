#pragma once
// Follows the real engine's /api/events and keeps every event it has seen.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillory::backend::testing {

class EventFollower {
 public:
  // Returns once the stream is open (or after 5 s).
  EventFollower(int port, const std::string& token);
  ~EventFollower();
  EventFollower(const EventFollower&) = delete;
  EventFollower& operator=(const EventFollower&) = delete;

  // The first event that satisfies `match`, waiting up to `limit`.
  std::optional<nlohmann::json> wait_for(const std::function<bool(const nlohmann::json&)>& match,
                                         std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Everything received so far, as sent.
  std::string received();

 private:
  httplib::Client client_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string raw_;
  std::string buffer_;
  std::vector<nlohmann::json> events_;
  bool opened_ = false;
  std::atomic<bool> stop_{false};
};

}  // namespace quillory::backend::testing

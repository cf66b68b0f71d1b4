/*
 * Reads the engine's event stream on a background thread, cuts it into blocks at blank lines and
 * parses the data blocks as JSON. The reader, wait_for and received share the text and the event
 * list under one mutex, and a condition variable wakes waiters after each chunk.
 */
#include "event_follower.h"

namespace quillory::backend::testing {

EventFollower::EventFollower(int port, const std::string& token) : client_("127.0.0.1", port) {
  client_.set_read_timeout(std::chrono::seconds(30));
  reader_ = std::thread([this, token] {
    client_.Get("/api/events", {{"X-Auth-Token", token}}, [this](const char* data, size_t length) {
      {
        std::lock_guard lock(mutex_);
        raw_.append(data, length);
        buffer_.append(data, length);
        opened_ = true;
        std::size_t end;
        // A chunk can end in the middle of an event, so the unfinished tail stays in buffer_ until
        // its blank line arrives.
        while ((end = buffer_.find("\n\n")) != std::string::npos) {
          const std::string block = buffer_.substr(0, end);
          buffer_.erase(0, end + 2);
          if (block.rfind("data: ", 0) == 0) events_.push_back(nlohmann::json::parse(block.substr(6)));
        }
      }
      changed_.notify_all();
      return !stop_.load();
    });
  });
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(5), [this] { return opened_; });
}

EventFollower::~EventFollower() {
  stop_ = true;
  // Ends the blocking Get, so join() need not wait for more data or the read timeout.
  client_.stop();
  reader_.join();
}

std::optional<nlohmann::json> EventFollower::wait_for(const std::function<bool(const nlohmann::json&)>& match,
                                                      std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<nlohmann::json> found;
  changed_.wait_for(lock, limit, [&] {
    for (const nlohmann::json& event : events_) {
      if (match(event)) {
        found = event;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::string EventFollower::received() {
  std::lock_guard lock(mutex_);
  return raw_;
}

}  // namespace quillory::backend::testing

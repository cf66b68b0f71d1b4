#pragma once
// A mutex that hands itself to waiters strictly in arrival order, so a command that
// queues behind the background check runs next instead of racing later arrivals.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace shell::updater {

class FifoMutex {
 public:
  void lock();
  void unlock();
  // Threads queued behind the current holder.
  std::size_t waiters() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_changed_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t now_serving_ = 0;
  bool held_ = false;
};

}  // namespace shell::updater

#include "fifo_mutex.h"

namespace shell::updater {

void FifoMutex::lock() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  turn_changed_.wait(lock, [&] { return now_serving_ == ticket && !held_; });
  held_ = true;
}

void FifoMutex::unlock() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    ++now_serving_;
  }
  turn_changed_.notify_all();
}

std::size_t FifoMutex::waiters() const {
  std::lock_guard lock(mutex_);
  const std::uint64_t queued = next_ticket_ - now_serving_;
  return static_cast<std::size_t>(held_ ? queued - 1 : queued);
}

}  // namespace shell::updater

#pragma once
// A value behind a lock that is marked poisoned when a holder leaves by an exception.
// A poisoned value is never handed out again: readers treat it as absent and writers
// drop what they would have stored.
#include <exception>
#include <mutex>
#include <utility>

namespace shell::updater {

template <typename T>
class Poisonable {
 public:
  Poisonable() = default;
  explicit Poisonable(T initial) : value_(std::move(initial)) {}

  // Runs `use(value)` under the lock and returns true, or returns false without
  // calling it when the lock is poisoned. An exception from `use` poisons the lock
  // and propagates.
  template <typename Use>
  bool with(Use&& use) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    const int exceptions_before = std::uncaught_exceptions();
    struct PoisonOnUnwind {
      bool& poisoned;
      int before;
      ~PoisonOnUnwind() {
        if (std::uncaught_exceptions() > before) poisoned = true;
      }
    } guard{poisoned_, exceptions_before};
    std::forward<Use>(use)(value_);
    return true;
  }

  bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace shell::updater

#pragma once
// A one-shot channel: one answer from any thread to one waiting thread. The waiter gives
// up after a time-out; an answer sent after that, or after the waiter is gone, is dropped.
// A sender destroyed without answering wakes the waiter with nothing.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace shell::renderer {

template <class T>
class OneShotState {
 public:
  bool put(T value) {
    std::lock_guard lock(mutex_);
    if (receiver_gone_ || value_ || closed_) return false;
    value_ = std::move(value);
    ready_.notify_all();
    return true;
  }
  void close_sender() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
  }
  std::optional<T> wait_for(std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, limit, [&] { return value_.has_value() || closed_; });
    if (!value_) return std::nullopt;
    std::optional<T> taken = std::move(value_);
    value_.reset();
    closed_ = true;  // one answer only
    return taken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<T> value_;
  bool closed_ = false;
  bool receiver_gone_ = false;
};

template <class T>
class OneShotSender {
 public:
  explicit OneShotSender(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&&) = delete;
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  ~OneShotSender() {
    if (state_) state_->close_sender();
  }
  // False when the answer was dropped (already answered, or nobody waits any more).
  bool send(T value) { return state_ && state_->put(std::move(value)); }

 private:
  std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
class OneShotReceiver {
 public:
  explicit OneShotReceiver(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&&) = delete;
  OneShotReceiver(const OneShotReceiver&) = delete;
  OneShotReceiver& operator=(const OneShotReceiver&) = delete;
  ~OneShotReceiver() {
    if (state_) state_->close_receiver();
  }
  // Nothing when the time ran out or the sender went away without answering.
  std::optional<T> wait_for(std::chrono::steady_clock::duration limit) { return state_->wait_for(limit); }

 private:
  std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto state = std::make_shared<OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace shell::renderer

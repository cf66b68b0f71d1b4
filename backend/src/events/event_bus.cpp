#include "events/event_bus.h"

#include <algorithm>

namespace quillory::backend {

std::optional<nlohmann::json> EventSubscription::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, timeout, [&] { return closed_ || !queue_.empty(); });
  if (closed_ || queue_.empty()) return std::nullopt;
  nlohmann::json event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

bool EventSubscription::closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

void EventSubscription::push(const nlohmann::json& event) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kMaxQueued) queue_.pop_front();
    queue_.push_back(event);
  }
  ready_.notify_one();
}

void EventSubscription::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::shared_ptr<EventSubscription> EventBus::subscribe() {
  auto subscription = std::make_shared<EventSubscription>();
  std::lock_guard lock(mutex_);
  if (closed_) subscription->close();
  subscribers_.push_back(subscription);
  return subscription;
}

void EventBus::publish(const nlohmann::json& event) {
  std::vector<std::shared_ptr<EventSubscription>> live;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(subscribers_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : subscribers_) {
      if (auto strong = weak.lock()) live.push_back(std::move(strong));
    }
  }
  for (const auto& subscription : live) subscription->push(event);
}

void EventBus::close() {
  std::vector<std::shared_ptr<EventSubscription>> live;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const auto& weak : subscribers_) {
      if (auto strong = weak.lock()) live.push_back(std::move(strong));
    }
  }
  for (const auto& subscription : live) subscription->close();
}

std::size_t EventBus::subscriber_count() {
  std::lock_guard lock(mutex_);
  std::erase_if(subscribers_, [](const auto& weak) { return weak.expired(); });
  return subscribers_.size();
}

}  // namespace quillory::backend

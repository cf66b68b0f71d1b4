/*
 * Keeps each run's events in memory and lets readers follow them by long polling. Writers append
 * under the log's mutex and then wake the readers, which copy out what lies past the id they
 * already have. The registry maps run ids to shared logs, and closing it wakes the readers of each
 * log it holds.
 */
#include "events/run_events.h"

namespace quillory::backend {

bool is_terminal_run_event(const nlohmann::json& event) {
  const auto type = event.value("type", std::string());
  return type == "run.completed" || type == "run.failed";
}

std::int64_t RunLog::append(nlohmann::json event) {
  std::int64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    // Ids start at 1, so 0 tells the caller that nothing was stored.
    if (finished_) return 0;
    id = static_cast<std::int64_t>(events_.size()) + 1;
    event["id"] = id;
    finished_ = is_terminal_run_event(event);
    events_.push_back(std::move(event));
  }
  changed_.notify_all();
  return id;
}

RunLog::Batch RunLog::after(std::int64_t after, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Event n sits at index n - 1, so the last id seen is also the index of the next event: after 3,
  // reading starts at index 3, which holds id 4.
  const auto start = static_cast<std::size_t>(after < 0 ? 0 : after);
  ++readers_;
  changed_.wait_for(lock, timeout, [&] { return closed_ || finished_ || events_.size() > start; });
  --readers_;
  last_read_ = std::chrono::steady_clock::now();
  Batch batch;
  for (std::size_t i = start; i < events_.size(); ++i) batch.events.push_back(events_[i]);
  batch.finished = finished_;
  batch.closed = closed_;
  return batch;
}

void RunLog::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool RunLog::followed_within(std::chrono::milliseconds window) {
  std::lock_guard lock(mutex_);
  // last_read_ starts at the log's creation, so a new log counts as followed for one window before
  // anyone reads it.
  return readers_ > 0 || std::chrono::steady_clock::now() - last_read_ < window;
}

// Drops only the registry's reference; whoever still holds the shared pointer keeps a usable log.
void RunRegistry::remove(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  runs_.erase(run_id);
}

std::shared_ptr<RunLog> RunRegistry::create(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  auto& slot = runs_[run_id];
  if (!slot) slot = std::make_shared<RunLog>();
  return slot;
}

std::shared_ptr<RunLog> RunRegistry::find(const std::string& run_id) {
  std::lock_guard lock(mutex_);
  const auto it = runs_.find(run_id);
  return it == runs_.end() ? nullptr : it->second;
}

void RunRegistry::close() {
  std::lock_guard lock(mutex_);
  for (auto& [id, log] : runs_) log->close();
}

}  // namespace quillory::backend

#pragma once
// The shared update record: the status the page polls, the downloaded update waiting
// to be installed, and the lock that lets one check run at a time.
// Lock order: check_lock outside, then at most one of the other two, briefly.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fifo_mutex.h"
#include "poisonable.h"
#include "update_facility.h"
#include "update_status.h"

namespace shell::updater {

// A downloaded installer whose signature has been verified, with the updater that
// fetched it (which installs it).
struct PendingUpdate {
  ReleaseUpdate update;
  std::shared_ptr<Updater> updater;
  std::vector<std::uint8_t> bytes;
};

class Updates {
 public:
  // A copy of the current status; `none` when the lock is poisoned.
  UpdateStatus status();
  // Replaces the status; dropped when the lock is poisoned.
  void set_status(UpdateStatus status);

  Poisonable<UpdateStatus> status_cell{UpdateNone{}};
  Poisonable<std::optional<PendingUpdate>> downloaded;
  FifoMutex check_lock;
};

// Whether an update is held; a poisoned slot holds nothing.
bool holds_update(Updates& updates);

}  // namespace shell::updater

/*
 * Reads and writes the shared record through short callbacks; a poisoned cell skips the callback,
 * so readers return the value they started with: none, or false.
 */
#include "updates.h"

namespace shell::updater {

UpdateStatus Updates::status() {
  UpdateStatus copy = UpdateNone{};
  status_cell.with([&](const UpdateStatus& current) { copy = current; });
  return copy;
}

void Updates::set_status(UpdateStatus status) {
  status_cell.with([&](UpdateStatus& current) { current = std::move(status); });
}

bool holds_update(Updates& updates) {
  bool held = false;
  updates.downloaded.with([&](const std::optional<PendingUpdate>& slot) { held = slot.has_value(); });
  return held;
}

}  // namespace shell::updater

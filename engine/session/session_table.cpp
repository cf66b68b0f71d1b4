/*
 * Keeps each session beside a busy flag: borrow sets it and returns a lease, the lease's
 * destructor clears it, and release erases idle entries only. The table must outlive its leases.
 */
#include "session/session_table.h"

#include <limits>

namespace docx {

SessionLease::~SessionLease() {
  // A moved-from lease has no table, so it cannot clear the flag while its successor still holds
  // the session.
  if (table_ == nullptr) return;
  const auto it = table_->sessions_.find(handle_);
  if (it != table_->sessions_.end()) it->second.busy = false;
}

std::uint32_t SessionTable::add(std::unique_ptr<DocxSession> session) {
  // Stopping at 4294967295 keeps the counter from wrapping to 0 and then repeating old handles.
  if (last_handle_ == std::numeric_limits<std::uint32_t>::max()) return 0;
  const std::uint32_t handle = ++last_handle_;
  sessions_.emplace(handle, Entry{std::move(session), false});
  return handle;
}

Result<SessionLease> SessionTable::borrow(std::uint32_t handle) {
  const auto it = sessions_.find(handle);
  if (it == sessions_.end()) return make_error(std::string(kStaleSessionMessage));
  if (it->second.busy) return make_error(std::string(kBusySessionMessage));
  it->second.busy = true;
  return SessionLease(this, handle, it->second.session.get());
}

Status SessionTable::release(std::uint32_t handle) {
  const auto it = sessions_.find(handle);
  if (it == sessions_.end()) return make_error(std::string(kStaleSessionMessage));
  if (it->second.busy) return make_error(std::string(kBusySessionMessage));
  sessions_.erase(it);
  return Ok{};
}

}  // namespace docx

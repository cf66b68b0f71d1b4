#pragma once
// Sessions handed to the page by number. A handle is a non-zero id that is never reused,
// so a stale or freed handle finds nothing instead of another session; a session is lent
// to one call at a time.
#include <cstdint>
#include <map>
#include <memory>

#include "result.h"
#include "session/docx_session.h"

namespace docx {

inline constexpr std::string_view kStaleSessionMessage = "La sesión no existe o ya fue liberada.";
inline constexpr std::string_view kBusySessionMessage = "La sesión ya está atendiendo otra llamada.";

class SessionTable;

// Exclusive use of one session for the length of one call.
class SessionLease {
 public:
  SessionLease(SessionLease&& other) noexcept
      : table_(other.table_), handle_(other.handle_), session_(other.session_) {
    other.table_ = nullptr;
  }
  SessionLease(const SessionLease&) = delete;
  SessionLease& operator=(const SessionLease&) = delete;
  SessionLease& operator=(SessionLease&&) = delete;
  ~SessionLease();
  DocxSession& session() const { return *session_; }

 private:
  friend class SessionTable;
  SessionLease(SessionTable* table, std::uint32_t handle, DocxSession* session)
      : table_(table), handle_(handle), session_(session) {}
  SessionTable* table_;
  std::uint32_t handle_;
  DocxSession* session_ = nullptr;
};

class SessionTable {
 public:
  // The new session's handle, or 0 when every id has been used.
  std::uint32_t add(std::unique_ptr<DocxSession> session);
  Result<SessionLease> borrow(std::uint32_t handle);
  // Frees the session; fails for an unknown handle or one that is lent out.
  Status release(std::uint32_t handle);
  std::size_t size() const { return sessions_.size(); }

 private:
  friend class SessionLease;
  struct Entry {
    std::unique_ptr<DocxSession> session;
    bool busy = false;
  };
  std::map<std::uint32_t, Entry> sessions_;
  std::uint32_t last_handle_ = 0;
};

}  // namespace docx

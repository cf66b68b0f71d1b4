#pragma once
// One update run: ask the feed, decide whether the update is required, download it
// with progress and keep the verified installer.
#include <cstdint>
#include <optional>
#include <string>

#include "update_host.h"

namespace shell::updater {

inline constexpr const char* kCheckFailedMessage =
    "No se pudo comprobar si hay una versión nueva. Revisa la conexión a internet e inténtalo de nuevo.";
inline constexpr const char* kDownloadFailedMessage =
    "No se pudo descargar la versión nueva. Revisa la conexión a internet e inténtalo de nuevo.";

// Download progress as a whole percentage, absent while the size is unknown. Reports
// a change at most once per percent (and once when the size turns out unknown).
class DownloadProgress {
 public:
  // True when the value changed with this chunk.
  bool add_chunk(std::uint64_t length, std::optional<std::uint64_t> total);
  std::optional<std::uint8_t> value() const { return last_; }

 private:
  std::uint64_t downloaded_ = 0;
  std::optional<std::uint8_t> last_ = 0;
};

struct CheckFailure {
  std::string detail;   // logged
  std::string message;  // shown
};

// The body of a run; only run_update_check calls it.
std::optional<CheckFailure> check_and_download(const UpdaterHost& host);

// Waits for the check lock (arrival order), runs one check and returns the status as
// it stands at the end. `report_errors` makes any failure a visible error status.
UpdateStatus run_update_check(const UpdaterHost& host, bool report_errors);

}  // namespace shell::updater

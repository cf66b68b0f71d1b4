#pragma once
// The updater's outer layer: the background thread and the three native commands.
// Each command returns its result as JSON text or one error message.
#include <chrono>
#include <memory>

#include "update_host.h"
#include "update_status.h"

namespace shell::updater {

inline constexpr std::chrono::seconds kBackgroundCheckInterval{21600};

inline constexpr const char* kNothingToInstallMessage = "No hay ninguna versión nueva para instalar.";
inline constexpr const char* kInstallFailedMessage =
    "No se pudo instalar la versión nueva. Cierra Quillory y vuelve a abrirlo, o descárgala desde la página de "
    "Quillory.";

// The body of the background thread: a quiet check at once, then one every
// `interval` counted from the end of the previous run. Never returns.
[[noreturn]] void update_check_thread(std::shared_ptr<const UpdaterHost> host,
                                      std::chrono::seconds interval = kBackgroundCheckInterval);

// Starts update_check_thread detached.
void start_update_check_thread(std::shared_ptr<const UpdaterHost> host,
                               std::chrono::seconds interval = kBackgroundCheckInterval);

// `update_status`: the current status; never waits for a running check.
TextResult update_status(const UpdaterHost& host);
// `update_check`: a reported check (after any running one); failures come back as an
// error status.
TextResult update_check(const UpdaterHost& host);
// `update_install_and_restart`: installs the held update (checking first when none is
// held). On success the process is replaced and this does not return normally.
TextResult update_install_and_restart(const UpdaterHost& host);

}  // namespace shell::updater

#pragma once
// The shell's own commands: greet and get_backend_info, and the update commands'
// answers for as long as no updater is built in.
#include <string>

#include "dispatcher.h"
#include "sidecar_manager.h"

namespace shell {

// The backend descriptor's JSON: {"host":…,"port":…,"token":…,"pid":…}, compact, in that order.
std::string backend_info_serialize(const SidecarManager& sidecar);

void add_core_commands(CommandDispatcher& dispatcher);
// update_status and update_check answer {"state":"none"}; there is never anything to install.
void add_idle_update_commands(CommandDispatcher& dispatcher);

inline constexpr const char* kNothingToInstallMessage = "No hay ninguna versión nueva para instalar.";

}  // namespace shell

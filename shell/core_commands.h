#pragma once
// The shell's own commands: greet and get_backend_info. The update commands come from
// the updater.
#include <string>

#include "dispatcher.h"
#include "sidecar_manager.h"

namespace shell {

// The backend descriptor's JSON: {"host":…,"port":…,"token":…,"pid":…}, compact, in that order.
std::string backend_info_serialize(const SidecarManager& sidecar);

void add_core_commands(CommandDispatcher& dispatcher);

}  // namespace shell

#pragma once
// The updater's public surface for the shell: the shared record `Updates`, the status
// and its wire form, one check run, the updater builder, the background thread and
// the commands `update_status`, `update_check` and `update_install_and_restart`.
#include "semver.h"            // IWYU pragma: export
#include "update_check.h"      // IWYU pragma: export
#include "update_facility.h"   // IWYU pragma: export
#include "update_host.h"       // IWYU pragma: export
#include "update_status.h"     // IWYU pragma: export
#include "updater_commands.h"  // IWYU pragma: export
#include "updates.h"           // IWYU pragma: export

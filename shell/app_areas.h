#pragma once
// The application as shipped: the shell with the page reader and the updater built in.
#include "app.h"

namespace shell {

RunOptions application_options();

}  // namespace shell

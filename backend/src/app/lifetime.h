#pragma once
// Ends the service when the shell goes away: standard input closed, or the parent gone.
#include <functional>
#include <optional>

namespace quillory::backend {

// Starts detached watcher threads; `on_end` runs once, from one of them.
void watch_lifetime(bool watch_stdin, std::optional<int> parent_pid, std::function<void()> on_end);

}  // namespace quillory::backend

#pragma once
// Loopback listeners and the small socket chores the reader's two servers share.
#include <functional>
#include <string_view>

#include "renderer/outcome.h"

namespace shell::renderer {

struct LoopbackListener {
  int fd = -1;
  int port = 0;
};

// Listens on 127.0.0.1 with a port the system picks. Failure: the system's text.
Outcome<LoopbackListener> listen_on_loopback(int backlog);

// Serves each accepted connection on a detached thread, at most `max_open` at once (more
// are closed unanswered), until the listener is shut down or no thread can be started.
// `serve` owns the socket it is given.
void accept_connections(int listener, int max_open, std::function<void(int fd)> serve);

void set_timeouts(int fd, int seconds);
bool send_all(int fd, std::string_view bytes);

}  // namespace shell::renderer

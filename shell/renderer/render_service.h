#pragma once
// The page reader's loopback HTTP service: POST /render with X-Renderer-Token, one
// accept thread, one thread per request, renders one at a time under a shared lock.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "renderer/outcome.h"
#include "renderer/wire_format.h"

namespace shell::renderer {

struct RendererInfo {
  std::string url;    // "http://127.0.0.1:<port>"
  std::string token;  // 64 lower-case hexadecimal digits
};

struct RenderServiceHooks {
  std::function<bool()> is_ready;
  std::function<Outcome<ExtractedPage>(const RenderRequest&)> render;
};

// Bounds on what a client can hold open.
inline constexpr int kMaxOpenConnections = 32;
inline constexpr int kReadTimeoutSeconds = 10;

class RenderService {
 public:
  // Listens on 127.0.0.1 with a port the system picks. Failure: "renderizador: " + reason.
  static Outcome<std::unique_ptr<RenderService>> start(RenderServiceHooks hooks);
  RenderService(const RenderService&) = delete;
  RenderService& operator=(const RenderService&) = delete;
  // Stops accepting and joins the accept thread; requests already running finish alone.
  ~RenderService();

  const RendererInfo& info() const { return info_; }

  struct State;

 private:
  RenderService() = default;
  RendererInfo info_;
  std::shared_ptr<State> state_;
  int listener_ = -1;
  std::thread accept_;
};

// Answers one request on a connected socket, in the check order: token, route, body,
// request, readiness, render. Closes the socket.
void serve_render_connection(int fd, const std::string& token, RenderService::State& state);

// The application's side: the reader answers "not ready" until the shell's set-up step
// has called mark_app_ready().
void mark_app_ready();
bool app_ready();

// Starts the process's page reader on the WebKit page host; it runs until the process ends.
Outcome<RendererInfo> start_renderer();

}  // namespace shell::renderer

#pragma once
// Supervises the backend process core-engine: picks its loopback port, makes its access
// token, starts it beside the shell's executable and stops it exactly once.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "renderer_info.h"

namespace shell {

inline constexpr std::uint16_t kFallbackBackendPort = 8089;
inline constexpr const char* kBackendExecutableName = "core-engine";
// The token travels in the environment: a command line is readable by every local user.
inline constexpr const char* kBackendTokenVariable = "QUILLORY_BACKEND_TOKEN";
inline constexpr const char* kRendererTokenVariable = "QUILLORY_RENDERER_TOKEN";

struct SidecarOptions {
  std::optional<RendererInfo> renderer;
  // Folder holding the backend executable; empty means the running executable's folder.
  std::filesystem::path executable_dir;
  // Finds a free loopback port; nothing means none could be found.
  std::function<std::optional<std::uint16_t>()> probe_port;
};

class SidecarManager {
 public:
  // A running backend, or nothing with the reason in *error.
  static std::shared_ptr<SidecarManager> start(const SidecarOptions& options, std::string* error);

  SidecarManager(const SidecarManager&) = delete;
  SidecarManager& operator=(const SidecarManager&) = delete;
  ~SidecarManager();

  // Kills the backend and waits for it. Only the first call finds a child; later calls
  // return at once and write nothing. Safe from any thread.
  void stop();

  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  std::uint32_t pid() const { return pid_; }

 private:
  struct Child {
    pid_t pid;
    int stdin_write;  // held open while the backend should run
  };
  SidecarManager(std::string host, std::uint16_t port, std::string token, Child child);

  const std::string host_;
  const std::uint16_t port_;
  const std::string token_;
  const std::uint32_t pid_;
  std::mutex child_mutex_;
  std::optional<Child> child_;
};

// A free port on 127.0.0.1 as the system chose it, released at once.
std::optional<std::uint16_t> probe_free_loopback_port();
// 32 bytes of the system's secure random source as 64 lower-case hexadecimal digits.
std::optional<std::string> make_backend_token();

}  // namespace shell

#pragma once
// Starts the real core-engine on a free loopback port with a fresh token and a private
// home folder, for the process-level tests and the benchmark.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillory::backend::testing {

int free_loopback_port();
std::string fresh_token();

struct EngineLaunch {
  std::vector<std::string> extra_arguments;
  bool with_token = true;
  bool watch_stdin = true;
  std::optional<int> parent_pid;
};

class EngineProcess {
 public:
  // `home` holds the XDG folders; the process is started but not yet known healthy.
  EngineProcess(const std::filesystem::path& home, const EngineLaunch& launch = {});
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Polls GET /api/health until it answers 200; false after `limit`.
  bool wait_healthy(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits for the process to end; its exit status, or nullopt after `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit);
  void close_stdin();

  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
  std::string token_;
  bool reaped_ = false;
};

}  // namespace quillory::backend::testing

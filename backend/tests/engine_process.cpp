/*
 * Runs the core-engine program as a child process on a loopback port and with a token chosen here.
 * The constructor returns once the child is spawned, so callers wait for wait_healthy before their
 * first request. The waiting methods and the destructor share reaped_: once the exit status has
 * been collected, the pid may belong to another process and must not be waited for or killed
 * again.
 */
#include "engine_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "core/random_id.h"

extern char** environ;

namespace quillory::backend::testing {

int free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

std::string fresh_token() { return random_hex(32); }

EngineProcess::EngineProcess(const std::filesystem::path& home, const EngineLaunch& launch)
    : port_(free_loopback_port()), token_(fresh_token()) {
  std::vector<std::string> args = {CORE_ENGINE_PATH, "--host", "127.0.0.1", "--port", std::to_string(port_)};
  if (launch.parent_pid) {
    args.push_back("--parent-pid");
    args.push_back(std::to_string(*launch.parent_pid));
  }
  if (launch.watch_stdin) args.push_back("--watch-stdin");
  for (const auto& extra : launch.extra_arguments) args.push_back(extra);

  // The child gets just these variables, not the test's own environment, so its files stay under
  // the given home.
  std::vector<std::string> env = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                  "XDG_CONFIG_HOME=" + (home / "config").string(), "PATH=/usr/bin:/bin"};
  if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
  if (launch.with_token) env.push_back("QUILLORY_BACKEND_TOKEN=" + token_);

  int pipe_fds[2];
  // O_CLOEXEC keeps the write end out of the child. If the child held a copy, closing ours would
  // never bring end of file on its stdin. The dup2 copy made for stdin doesn't carry the flag.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  // These pointers refer into args and env, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int rc = posix_spawn(&pid_, CORE_ENGINE_PATH, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  stdin_fd_ = pipe_fds[1];
  if (rc != 0) throw std::runtime_error("cannot start core-engine");
}

EngineProcess::~EngineProcess() {
  close_stdin();
  if (!reaped_ && pid_ > 0) {
    // The child gets three seconds to exit after its stdin closes, then it is killed.
    if (!wait_exit(std::chrono::seconds(3))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
}

void EngineProcess::close_stdin() {
  if (stdin_fd_ >= 0) {
    ::close(stdin_fd_);
    stdin_fd_ = -1;
  }
}

bool EngineProcess::wait_healthy(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(std::chrono::milliseconds(200));
    if (auto reply = client.Get("/api/health"); reply && reply->status == 200) return true;
    int status = 0;
    // A child that has already exited can't become healthy, so the wait ends early.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

std::optional<int> EngineProcess::wait_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      // Exit code 3 gives 3, and death by SIGKILL, signal 9, gives 137, as in a shell.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace quillory::backend::testing

/*
 * Starts the backend as a child process and ends it. SidecarManager::start picks a port, makes a
 * token, finds the executable, builds the arguments and environment, and spawns the child with a
 * pipe as its standard input. Each failing step returns null with a message, after closing
 * whatever was opened. On success the manager owns the child's pid and the pipe's write end until
 * stop(), which the destructor also calls.
 */
#include "sidecar_manager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "log.h"

extern char** environ;

namespace shell {
namespace {

// Returns an empty path on failure, which start() then reports as a missing executable.
std::filesystem::path own_executable_dir() {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || !self.has_parent_path()) return {};
  return self.parent_path();
}

// The inherited environment with our own variables set anew.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& added) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    bool replaced = false;
    for (const auto& [name, value] : added) {
      // The '=' test makes the whole name match: QUILLORY_BACKEND_TOKEN_X=1 is kept when
      // QUILLORY_BACKEND_TOKEN is being set. Dropping the old entry avoids two values for one
      // name, where the reader might take the inherited one.
      if (text.starts_with(name) && text.size() > name.size() && text[name.size()] == '=') replaced = true;
    }
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : added) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers borrow the strings' buffers, so `texts` must stay unchanged and alive until the
// spawn is done. The closing null ends the list, as argv and envp require.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::optional<std::uint16_t> probe_free_loopback_port() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the system to choose; getsockname then reads back the choice.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  std::optional<std::uint16_t> port;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(listener);
  return port;
}

std::optional<std::string> make_backend_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on until all 32 are filled.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    // High half first: the byte 0xa7 becomes "a7".
    token += kHex[byte >> 4];
    token += kHex[byte & 0x0f];
  }
  return token;
}

std::shared_ptr<SidecarManager> SidecarManager::start(const SidecarOptions& options, std::string* error) {
  const std::string host = "127.0.0.1";
  const auto probed = options.probe_port ? options.probe_port() : probe_free_loopback_port();
  const std::uint16_t port = probed.value_or(kFallbackBackendPort);
  const auto token = make_backend_token();
  if (!token) {
    *error = std::string("No se pudo generar el token del sidecar: ") + std::strerror(errno);
    return nullptr;
  }

  const std::filesystem::path folder = options.executable_dir.empty() ? own_executable_dir() : options.executable_dir;
  const std::filesystem::path candidate = folder.empty() ? std::filesystem::path() : folder / kBackendExecutableName;
  std::error_code missing;
  // symlink_status does not follow links, so this only asks whether an entry with that name
  // exists. A dangling link or a file that cannot be executed passes here and fails at the spawn.
  if (candidate.empty() || !std::filesystem::exists(std::filesystem::symlink_status(candidate, missing))) {
    *error = "No se encontró el binario del sidecar de Go. Ejecuta scripts/build-sidecar.sh primero. Rutas probadas: [" +
             quoted_text(candidate.string()) + "]";
    return nullptr;
  }
  log_info("Lanzando sidecar de Go desde: " + quoted_text(candidate.string()));

  std::vector<std::string> arguments{candidate.string()};
  std::vector<std::pair<std::string, std::string>> environment{{kBackendTokenVariable, *token}};
  if (options.renderer) {
    arguments.insert(arguments.end(), {"--renderer-url", options.renderer->url});
    environment.emplace_back(kRendererTokenVariable, options.renderer->token);
  }
  arguments.insert(arguments.end(), {"--host", host, "--port", std::to_string(port), "--parent-pid",
                                     std::to_string(getpid()), "--watch-stdin"});
  std::vector<std::string> environment_entries = child_environment(environment);
  // Taken only once both lists are complete: adding an entry later could move the strings and
  // leave these pointers dangling.
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<char*> envp = pointers_to(environment_entries);

  // Both pipe ends are close-on-exec; only the copy on the child's descriptor 0 survives.
  std::array<int, 2> pipe_ends{};
  if (pipe2(pipe_ends.data(), O_CLOEXEC) != 0) {
    *error = "No se pudo iniciar el binario Go en " + quoted_text(candidate.string()) + ": " + std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy of the read end by now. This process keeps only the write end, so
  // the backend's standard input reaches end of file when that is closed, or when this process
  // dies.
  close(pipe_ends[0]);
  if (spawned != 0) {
    close(pipe_ends[1]);
    *error = "No se pudo iniciar el binario Go en " + quoted_text(candidate.string()) + ": " + std::strerror(spawned);
    return nullptr;
  }
  log_info("Sidecar Go iniciado con PID " + std::to_string(pid) + " en http://" + host + ":" + std::to_string(port));
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<SidecarManager>(new SidecarManager(host, port, *token, Child{pid, pipe_ends[1]}));
}

// `pid_` is kept apart from `child_` so that pid() still answers after stop() has cleared the
// child.
SidecarManager::SidecarManager(std::string host, std::uint16_t port, std::string token, Child child)
    : host_(std::move(host)),
      port_(port),
      token_(std::move(token)),
      pid_(static_cast<std::uint32_t>(child.pid)),
      child_(child) {}

SidecarManager::~SidecarManager() { stop(); }

// The lock is held through the wait, so a second caller arriving meanwhile returns only after the
// child is gone. Clearing `child_` first makes later calls do nothing.
void SidecarManager::stop() {
  std::lock_guard lock(child_mutex_);
  if (!child_) return;
  const Child child = *child_;
  child_.reset();
  log_info("Terminando proceso hijo Go (PID " + std::to_string(child.pid) + ")...");
  // The child stays unreaped until the wait below, so its pid cannot name another process.
  kill(child.pid, SIGKILL);
  close(child.stdin_write);
  // Only an interrupted wait is repeated; any other error ends the loop. A child that had already
  // died is simply reaped here.
  while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace shell

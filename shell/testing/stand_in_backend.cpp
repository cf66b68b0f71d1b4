// A stand-in for core-engine in the shell's tests. It honours the launch contract: it
// answers GET /api/health on --host/--port, and ends when its standard input closes. It
// also writes its arguments and the variables it was given to $STAND_IN_REPORT.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

void report(int argc, char** argv) {
  const char* file = std::getenv("STAND_IN_REPORT");
  if (file == nullptr) return;
  // Which descriptors besides 0-2 were inherited, before we open any of our own.
  std::string inherited;
  for (int fd = 3; fd < 256; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) continue;
    char target[512] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    (void)readlink(link.c_str(), target, sizeof(target) - 1);
    inherited += "fd " + std::to_string(fd) + " " + target + "\n";
  }
  std::ofstream out(file);
  for (int i = 1; i < argc; ++i) out << "arg " << argv[i] << "\n";
  for (const char* name : {"QUILLORY_BACKEND_TOKEN", "QUILLORY_RENDERER_TOKEN"}) {
    if (const char* value = std::getenv(name)) out << "env " << name << "=" << value << "\n";
  }
  out << inherited;
}

void serve_health(int port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 16) != 0) return;
  for (;;) {
    const int client = accept(listener, nullptr, nullptr);
    if (client < 0) continue;
    char buffer[4096];
    (void)read(client, buffer, sizeof(buffer));
    const char* answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n"
        "Content-Length: 15\r\nConnection: close\r\n\r\n{\"status\":\"ok\"}";
    (void)write(client, answer, std::strlen(answer));
    close(client);
  }
}

}  // namespace

int main(int argc, char** argv) {
  report(argc, argv);
  int port = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
  }
  if (port > 0) std::thread(serve_health, port).detach();
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return 0;
}

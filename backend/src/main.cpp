// core-engine: the local HTTP service behind the web interface.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

namespace {

struct LaunchOptions {
  std::string host = "127.0.0.1";
  int port = 8089;
  std::string token;
  bool watch_stdin = false;
};

bool parse_args(int argc, char** argv, LaunchOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      into = argv[++i];
      return true;
    };
    std::string port_text, ignored;
    if (arg == "--host") {
      if (!value(out.host)) return false;
    } else if (arg == "--port") {
      if (!value(port_text)) return false;
      char* end = nullptr;
      const long port = std::strtol(port_text.c_str(), &end, 10);
      if (end == port_text.c_str() || *end != '\0' || port < 0 || port > 65535) {
        error = "invalid --port " + port_text;
        return false;
      }
      out.port = static_cast<int>(port);
    } else if (arg == "--token") {
      if (!value(out.token)) return false;
    } else if (arg == "--parent-pid" || arg == "--renderer-url") {
      if (!value(ignored)) return false;
    } else if (arg == "--watch-stdin") {
      out.watch_stdin = true;
    } else {
      error = "unknown argument " + std::string(arg);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  LaunchOptions options;
  std::string error;
  if (!parse_args(argc, argv, options, error)) {
    std::fprintf(stderr, "core-engine: %s\n", error.c_str());
    return 2;
  }
  httplib::Server server;
  server.Get("/api/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(nlohmann::json{{"status", "ok"}}.dump(), "application/json");
  });
  if (options.watch_stdin) {
    // The shell holds our standard input open while it wants us running.
    std::thread([&server] {
      while (std::cin.get() != std::char_traits<char>::eof()) {
      }
      server.stop();
    }).detach();
  }
  if (!server.bind_to_port(options.host, options.port)) {
    std::fprintf(stderr, "core-engine: cannot listen on %s:%d\n", options.host.c_str(), options.port);
    return 1;
  }
  std::printf("core-engine listening on %s:%d\n", options.host.c_str(), options.port);
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}

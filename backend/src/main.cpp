// core-engine: the local HTTP service behind the web interface.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/launch_options.h"
#include "app/lifetime.h"
#include "app/service.h"
#include "core/xdg_paths.h"

using namespace quillory::backend;

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const ParsedLaunch parsed = parse_launch(std::vector<std::string>(argv + 1, argv + argc), [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  });
  if (!parsed.options) {
    std::fprintf(stderr, "core-engine: %s\n", parsed.error.c_str());
    return 2;
  }
  const LaunchOptions& options = *parsed.options;
  // Children we may start later must not inherit the tokens.
  ::unsetenv(kTokenVariable);
  ::unsetenv(kRendererTokenVariable);

  try {
    const AppDirs dirs = resolve_app_dirs();
    ServiceConfig config;
    config.host = options.host;
    config.port = options.port;
    config.token = options.token;
    config.dev = options.dev;
    config.data_dir = dirs.data;
    config.config_dir = dirs.config;
    config.home_dir = dirs.home;
    config.renderer_url = options.renderer_url;
    config.renderer_token = options.renderer_token;
    const char* account_url = std::getenv("QUILLORY_ACCOUNT_SERVICE_URL");
    config.account_service_url = account_url ? account_url : QUILLORY_ACCOUNT_SERVICE_URL;
    const char* google_client = std::getenv("QUILLORY_GOOGLE_CLIENT_ID");
    config.google.client_id = google_client ? google_client : QUILLORY_GOOGLE_CLIENT_ID;
    if (const char* secret = std::getenv("QUILLORY_GOOGLE_CLIENT_SECRET")) config.google.client_secret = secret;
    Service service(config);
    if (!service.bind()) {
      std::fprintf(stderr, "core-engine: cannot listen on %s:%d\n", options.host.c_str(), options.port);
      return 1;
    }
    watch_lifetime(options.watch_stdin, options.parent_pid, [&service] {
      std::fprintf(stderr, "core-engine: the shell is gone, stopping\n");
      // Should a worker refuse to finish (a long read of a project file, a provider that
      // does not answer), leave anyway: the shell's own end can take half a second to be
      // seen, and the whole must stay within two seconds.
      std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        std::fprintf(stderr, "core-engine: stopping took too long; leaving anyway\n");
        std::_Exit(1);
      }).detach();
      service.stop();
    });
    if (options.dev && options.token.empty()) {
      std::fprintf(stderr, "core-engine: development mode without an access token\n");
    }
    std::printf("core-engine listening on %s:%d\n", options.host.c_str(), service.port());
    std::fflush(stdout);
    service.run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "core-engine: %s\n", error.what());
    return 1;
  }
  return 0;
}

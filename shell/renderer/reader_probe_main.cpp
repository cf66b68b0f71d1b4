// Runs the page reader alone, for end-to-end runs: prints its address record as one JSON
// line, answers "not ready" until a line "ready" arrives on standard input, and exits when
// standard input closes.
#include <gtk/gtk.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "renderer/render_service.h"
#include "renderer/webkit_page_host.h"
#include "renderer/wire_format.h"

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "[reader-probe] no display\n");
    return 2;
  }
  auto info = shell::renderer::start_renderer();
  if (!info.ok()) {
    std::fprintf(stderr, "[reader-probe] %s\n", info.error().c_str());
    return 1;
  }
  std::printf("{\"url\":\"%s\",\"token\":\"%s\"}\n", info.value().url.c_str(), info.value().token.c_str());
  std::fflush(stdout);
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "ready") shell::renderer::mark_app_ready();
    }
    shell::renderer::post_to_main_thread([] { gtk_main_quit(); });
  }).detach();
  gtk_main();
  return 0;
}

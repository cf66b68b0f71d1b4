// Desktop shell entry point: opens the main window on the web interface.
#include <cstdio>
#include <filesystem>

#include "asset_folder.h"
#include "platform/platform.h"

int main() {
  std::string error;
  if (!shell::platform::init(&error)) {
    std::fprintf(stderr, "[quillory] cannot open the window: %s\n", error.c_str());
    return 1;
  }
  const std::filesystem::path web_root = QUILLORY_WEB_DIST;
  shell::platform::register_scheme("quillory", [web_root](std::string_view path) {
    auto asset = shell::read_folder_asset(web_root, path);
    if (!asset) return shell::platform::AssetResponse{404, "text/plain; charset=utf-8", "not found", {}};
    return shell::platform::AssetResponse{200, asset->content_type, std::move(asset->body), {}};
  });
  auto window = shell::platform::WebWindow::create({.title = "Quillory", .width = 1280, .height = 800});
  window->on_closed([] { shell::platform::quit(); });
  window->load("quillory://app/index.html");
  shell::platform::run();
  return 0;
}

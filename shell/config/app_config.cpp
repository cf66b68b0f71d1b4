#include "config/app_config.h"

// Deployment settings chosen when the shell is built (CMake cache variables).
#ifndef QUILLORY_UPDATE_ENDPOINT
#error "QUILLORY_UPDATE_ENDPOINT must be defined by the build"
#endif
#ifndef QUILLORY_UPDATE_PUBKEY
#error "QUILLORY_UPDATE_PUBKEY must be defined by the build"
#endif

namespace shell::config {

AppContext build_app_context(AssetTable assets) {
  AppContext context;
  context.product_name = "Quillory";
  context.version = "0.2.1";
  context.identifier = "net.tormevalcanth.kestrune";
  context.package_name = "Quillory";
  context.package_description = "Kestrune Desktop Application";
  context.package_own_name = "kestrune-desktop";
  context.frontend_dist = "../dist";
  context.dev_url = "http://127.0.0.1:5173";

  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Quillory";
  main.width = 1280;
  main.height = 820;
  main.min_width = 900;
  main.min_height = 600;
  context.windows.push_back(main);

  context.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.png",  "icons/icon.icns",   "icons/icon.ico"};
  context.bundle.external_binaries = {"binaries/core-engine"};

  context.updater.endpoints = {QUILLORY_UPDATE_ENDPOINT};
  context.updater.pubkey = QUILLORY_UPDATE_PUBKEY;
  context.assets = assets;
  return context;
}

}  // namespace shell::config

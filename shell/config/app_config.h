#pragma once
// The application's compiled configuration: identity, the main window, the bundle, the
// updater's settings and the embedded web assets. Nothing is read from a file at run time.
#include <string>
#include <vector>

#include "config/embedded_assets.h"

namespace shell::config {

struct WindowConfig {
  std::string label;
  std::string url;  // an application asset
  std::string title;
  int width = 0;  // inner size, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  // Applied to the window when it is made. Not kept, as GTK has nothing to set for them:
  // the frame's shadow (the window manager's), shell-side file drops (the web view gives
  // dropped files to the page), zoom keys (WebKitGTK binds none) and an https origin (the
  // page lives on the shell's own scheme).
  bool create = true;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool incognito = false;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  // The minisign public key (base64 of the key file). A deployment setting: empty in a
  // build that was given none, and then no installer is ever accepted.
  std::string pubkey;
  bool require_signed_version = true;
  std::string windows_install_mode = "passive";
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::vector<std::string> external_binaries;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string package_description;
  std::string package_own_name;
  std::vector<std::string> authors;
  std::string frontend_dist;
  std::string dev_url;
  bool content_security_policy = false;
  std::vector<WindowConfig> windows;
  BundleConfig bundle;
  UpdaterSettings updater;
  AssetTable assets;
};

AppContext build_app_context(AssetTable assets);

}  // namespace shell::config

#include "config/app_config.h"

#include <gtest/gtest.h>

namespace shell::config {
namespace {

TEST(AppConfig, IdentityAndTheMainWindow) {
  const AppContext context = build_app_context({});
  EXPECT_EQ(context.product_name, "Quillory");
  EXPECT_EQ(context.version, "0.2.1");
  EXPECT_EQ(context.identifier, "net.tormevalcanth.kestrune");
  ASSERT_EQ(context.windows.size(), 1u);
  const WindowConfig& main = context.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Quillory");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 820);
  EXPECT_EQ(main.min_width, 900);
  EXPECT_EQ(main.min_height, 600);
  EXPECT_TRUE(main.create && main.visible && main.focus && main.resizable && main.maximizable && main.minimizable &&
              main.closable && main.decorations);
  EXPECT_FALSE(main.fullscreen || main.maximized || main.transparent || main.always_on_top || main.incognito);
  EXPECT_EQ(context.bundle.external_binaries, std::vector<std::string>{"binaries/core-engine"});
}

TEST(AppConfig, UpdaterSettings) {
  const AppContext context = build_app_context({});
  ASSERT_EQ(context.updater.endpoints.size(), 1u);
  EXPECT_TRUE(context.updater.endpoints.front().starts_with("https://"));
  EXPECT_TRUE(context.updater.endpoints.front().ends_with("/actualizaciones/latest.json"));
  EXPECT_TRUE(context.updater.require_signed_version);
  EXPECT_EQ(context.updater.windows_install_mode, "passive");
}

}  // namespace
}  // namespace shell::config

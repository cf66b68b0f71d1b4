#include "asset_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace shell {
namespace {

class AssetFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("quillory-assets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "site" / "assets");
    std::ofstream(root_ / "site" / "index.html") << "<h1>hola</h1>";
    std::ofstream(root_ / "site" / "assets" / "app.js") << "1";
    std::ofstream(root_ / "secret.txt") << "outside";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(AssetFolderTest, ServesFilesWithTheirTypes) {
  const auto site = root_ / "site";
  auto index = read_folder_asset(site, "/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->body, "<h1>hola</h1>");
  EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
  auto script = read_folder_asset(site, "/assets/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("docx_engine_bg-1a2b.wasm"), "application/wasm");
}

TEST_F(AssetFolderTest, RefusesMissingAndEscapingPaths) {
  const auto site = root_ / "site";
  for (const char* path : {"/missing.js", "/../secret.txt", "/assets/../../secret.txt", "/assets", "//etc/passwd"}) {
    EXPECT_FALSE(read_folder_asset(site, path)) << path;
  }
}

}  // namespace
}  // namespace shell

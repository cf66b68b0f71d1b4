#include "store/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support/temp_dir.h"

namespace quillory::backend {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

mode_t mode_of(const std::filesystem::path& file) {
  struct stat st{};
  ::stat(file.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(SecretStore, KeepsValuesInAFileOnlyTheUserCanRead) {
  TempDir dir;
  const auto file = dir.path() / "secrets.json";
  SecretStore store(file);
  EXPECT_FALSE(store.get("llm.openai"));
  EXPECT_TRUE(store.readable());
  store.set("llm.openai", "sk-1");
  store.set("llm.anthropic", "sk-2");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(store.get("llm.openai"), "sk-1");
  store.erase("llm.openai");
  EXPECT_FALSE(store.has("llm.openai"));
  EXPECT_EQ(SecretStore(file).get("llm.anthropic"), "sk-2");
  EXPECT_EQ(read_text(file).find("sk-1"), std::string::npos);
}

TEST(SecretStore, ReportsAnUnreadableFileAndTightensALooseOne) {
  TempDir dir;
  const auto file = dir.path() / "secrets.json";
  write_text(file, "{roto");
  ::chmod(file.c_str(), 0644);
  SecretStore store(file);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_FALSE(store.readable());
  EXPECT_FALSE(store.get("x"));
  store.set("x", "y");  // replaces the broken file
  EXPECT_TRUE(store.readable());
  EXPECT_EQ(store.get("x"), "y");
}

}  // namespace
}  // namespace quillory::backend

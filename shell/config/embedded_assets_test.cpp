#include "config/embedded_assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace shell::config {
namespace {

std::string brotli(const std::string& input) {
  std::string out(BrotliEncoderMaxCompressedSize(input.size()) + 64, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                                    reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

const std::string kIndex = "<!doctype html><title>Quillory</title>";
const std::string kWasm = std::string("\0asm\1\0\0\0", 8);

class AssetLookup : public testing::Test {
 protected:
  // Sorted by path, as the generator writes it.
  std::vector<std::string> streams{brotli("export {}"),     brotli(kWasm),      brotli("svg"),
                                   brotli("<p>docs</p>"),   brotli("<p>guide</p>"), brotli(kIndex),
                                   "not a brotli stream", brotli("body{}")};
  std::vector<EmbeddedAsset> table{
      {"/assets/a b.js", streams[0]},  {"/assets/engine.wasm", streams[1]}, {"/assets/logo.svg", streams[2]},
      {"/docs.html", streams[3]},      {"/guide/index.html", streams[4]},  {"/index.html", streams[5]},
      {"/broken.css", streams[6]},     {"/z.css", streams[7]},
  };
  void SetUp() override {
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  }
};

TEST_F(AssetLookup, FindsFilesInOrderAndFallsBackToTheMainPage) {
  struct Case {
    const char* request;
    std::string body;
    const char* type;
  };
  const std::vector<Case> cases{
      {"/", kIndex, "text/html"},
      {"", kIndex, "text/html"},
      {"/index.html", kIndex, "text/html"},
      {"/assets/a%20b.js", "export {}", "text/javascript"},
      {"/assets/engine.wasm", kWasm, "application/wasm"},
      {"/assets/logo.svg", "svg", "image/svg+xml"},
      {"/docs", "<p>docs</p>", "text/html"},
      {"/guide/", "<p>guide</p>", "text/html"},
      {"/projects/42/settings", kIndex, "text/html"},
      {"/missing.js", kIndex, "text/html"},
      {"/broken.css", kIndex, "text/html"},  // a stream that does not decode counts as missing
      {"/z.css", "body{}", "text/css"},
  };
  for (const auto& c : cases) {
    const auto served = serve_asset(table, c.request);
    ASSERT_TRUE(served.has_value()) << c.request;
    EXPECT_EQ(served->body, c.body) << c.request;
    EXPECT_EQ(served->content_type, c.type) << c.request;
  }
}

TEST_F(AssetLookup, NothingServedWithoutTheMainPage) {
  std::erase_if(table, [](const EmbeddedAsset& asset) { return asset.path == "/index.html"; });
  EXPECT_FALSE(serve_asset(table, "/route").has_value());
  EXPECT_TRUE(serve_asset(table, "/z.css").has_value());
}

TEST(PercentDecoding, DecodesAndReplacesInvalidUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/a%20b", "/a b"},
      {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt"},
      {"/bad%FF", "/bad\xEF\xBF\xBD"},
      {"/cut%C3", "/cut\xEF\xBF\xBD"},
      {"/literal%2", "/literal%2"},
      {"/not%zzhex", "/not%zzhex"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(percent_decode_path(input), expected) << input;
}

TEST(ContentType, SignatureWinsOverExtension) {
  EXPECT_EQ(content_type_for("/engine.bin", kWasm), "application/wasm");
  EXPECT_EQ(content_type_for("/font.dat", "wOF2...."), "font/woff2");
  EXPECT_EQ(content_type_for("/font.dat", "wOFF...."), "font/woff");
  EXPECT_EQ(content_type_for("/font.dat", std::string("\0\1\0\0rest", 8)), "font/ttf");
  EXPECT_EQ(content_type_for("/x.js", "let a"), "text/javascript");
  EXPECT_EQ(content_type_for("/x.unknown", "?"), "application/octet-stream");
}

TEST(Brotli, RejectsTruncatedAndTrailingBytes) {
  const std::string stream = brotli(std::string(10000, 'q'));
  EXPECT_EQ(brotli_decompress(stream), std::string(10000, 'q'));
  EXPECT_FALSE(brotli_decompress(stream.substr(0, stream.size() / 2)).has_value());
  EXPECT_FALSE(brotli_decompress(stream + "junk").has_value());
}

}  // namespace
}  // namespace shell::config

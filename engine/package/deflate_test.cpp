/*
 * Checks compression and inflation against each other, against a fixed known stream, and on
 * damaged or oversized streams.
 */
#include "package/deflate.h"

#include <gtest/gtest.h>

#include <string>

namespace docx {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Deflate, RoundTripsTextOfEverySize) {
  // Empty, tiny, one chunk boundary and a multi-chunk body exercise every loop path.
  for (std::size_t size : {0u, 1u, 100u, 65536u, 300000u}) {
    std::vector<std::uint8_t> input(size);
    // Mixing in i >> 7 changes the pattern every 128 bytes, so the data does not simply repeat
    // every 256.
    for (std::size_t i = 0; i < size; ++i) input[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 7));
    const auto packed = deflate_raw(input);
    // The limit equals the size, so each round trip also tests an output that exactly fills it,
    // down to 0 bytes.
    const auto unpacked = inflate_raw(packed, size);
    ASSERT_TRUE(unpacked.has_value()) << "size " << size;
    EXPECT_EQ(*unpacked, input) << "size " << size;
  }
}

TEST(Deflate, KnownStreamInflates) {
  // "hello" as a fixed-Huffman raw deflate block, as any zip writer emits it.
  const std::vector<std::uint8_t> stream = {0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00};
  const auto out = inflate_raw(stream, 100);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(std::string(out->begin(), out->end()), "hello");
}

TEST(Deflate, RejectsBadStreams) {
  // 5000 letters plus "tail" make 5004 bytes, so below a limit of 5003 must fail and 5004 must
  // pass.
  const auto good = deflate_raw(bytes_of(std::string(5000, 'a') + "tail"));
  struct Case { const char* why; std::vector<std::uint8_t> stream; std::size_t limit; };
  // Half of the compressed bytes, so the final block never ends.
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0x00);
  const Case cases[] = {
      {"truncated stream", truncated, 10000},
      {"garbage after the final block", trailing, 10000},
      {"reserved block type", {0x07, 0x00}, 10000},
      {"output over the limit", good, 5003},
      {"empty input", {}, 10},
  };
  for (const auto& c : cases) EXPECT_FALSE(inflate_raw(c.stream, c.limit).has_value()) << c.why;
  EXPECT_TRUE(inflate_raw(good, 5004).has_value()) << "exactly at the limit";
}

}  // namespace
}  // namespace docx

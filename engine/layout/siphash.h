#pragma once
// SipHash-1-3 (one compression round, three finalisation rounds), 64-bit output.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace docx::layout {

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);
// The hash of `bytes` followed by one more byte, without copying the text.
std::uint64_t siphash13_with_suffix(std::string_view bytes, unsigned char suffix);

// The same hash over bytes given in pieces: equal to siphash13 of their concatenation.
class SipHash13 {
 public:
  void update(std::string_view bytes);
  std::uint64_t finish() const;

 private:
  std::uint64_t v0_ = 0x736f6d6570736575ULL, v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL, v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;  // the bytes after the last full word, little-endian
  std::size_t tail_size_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace docx::layout

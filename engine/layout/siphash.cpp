/*
 * Computes a 64-bit keyed hash, either over a whole text at once or over text that arrives in
 * pieces. Both ways mix eight-byte words into a state of four integers, then a closing word made
 * of the leftover bytes and the length. The one-shot functions share one routine that can read an
 * extra byte after the text. The class carries state, partial word and total from one update to
 * the next, so where the text is split does not change the result; its key is zero.
 */
#include "layout/siphash.h"

#include <bit>
#include <cstring>
#include <optional>

namespace docx::layout {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

namespace {

static_assert(std::endian::native == std::endian::little, "the word loads assume a little-endian target");

// Hashes bytes[0, size) where the byte at `size - 1` may come from `last` instead.
std::uint64_t hash(std::string_view bytes, std::optional<unsigned char> last, std::uint64_t k0, std::uint64_t k1) {
  const std::size_t size = bytes.size() + (last ? 1 : 0);
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint64_t>(i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : *last);
  };
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
  const std::size_t full = size / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) {
    std::uint64_t m = 0;
    // Only the last full word can include the suffix: 7 bytes plus the suffix make size 8, and
    // copying 8 bytes would read past the text.
    if (i + 8 <= bytes.size()) {
      std::memcpy(&m, bytes.data() + i, 8);  // little-endian words, as SipHash reads them
    } else {
      for (std::size_t k = 0; k < 8; ++k) m |= byte(i + k) << (8 * k);
    }
    s.compress(m);
  }
  // At most 7 bytes are left, so they never reach the top byte, which holds the length modulo 256.
  std::uint64_t tail = static_cast<std::uint64_t>(size & 0xFF) << 56;
  for (std::size_t k = 0; full + k < size; ++k) tail |= byte(full + k) << (8 * k);
  s.compress(tail);
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
  return hash(bytes, std::nullopt, k0, k1);
}

std::uint64_t siphash13_with_suffix(std::string_view bytes, unsigned char suffix) { return hash(bytes, suffix, 0, 0); }

void SipHash13::update(std::string_view bytes) {
  State s{v0_, v1_, v2_, v3_};
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  total_ += left;
  if (tail_size_ > 0) {
    for (; left > 0 && tail_size_ < 8; ++at, --left, ++tail_size_)
      tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(*at)) << (8 * tail_size_);
    // Nothing was compressed yet, so the stored state needs no writing back.
    if (tail_size_ < 8) return;
    s.compress(tail_);
    tail_ = 0;
    tail_size_ = 0;
  }
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t m = 0;
    std::memcpy(&m, at, 8);
    s.compress(m);
  }
  for (std::size_t k = 0; k < left; ++k) tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[k])) << (8 * k);
  tail_size_ = left;
  v0_ = s.v0, v1_ = s.v1, v2_ = s.v2, v3_ = s.v3;
}

// Works on a copy of the state, so more text can be added afterwards and finish called again.
std::uint64_t SipHash13::finish() const {
  State s{v0_, v1_, v2_, v3_};
  s.compress((total_ & 0xFF) << 56 | tail_);
  s.v2 ^= 0xFF;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace docx::layout

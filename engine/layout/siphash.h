#pragma once
// SipHash-1-3 (one compression round, three finalisation rounds), 64-bit output.
#include <cstdint>
#include <string_view>

namespace docx::layout {

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);
// The hash of `bytes` followed by one more byte, without copying the text.
std::uint64_t siphash13_with_suffix(std::string_view bytes, unsigned char suffix);

}  // namespace docx::layout

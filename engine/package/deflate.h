#pragma once
// Raw deflate streams (no zlib or gzip wrapper), as stored in zip entries.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace docx {

// Compresses at zlib's default level; the same input gives the same bytes natively and
// in WebAssembly because both build the same zlib release.
std::vector<std::uint8_t> deflate_raw(std::span<const std::uint8_t> input);

// Inflates a raw deflate stream. Fails (nullopt) on corrupt or truncated data, on
// trailing garbage after the final block, or when the output would exceed max_output.
std::optional<std::vector<std::uint8_t>> inflate_raw(std::span<const std::uint8_t> input,
                                                     std::size_t max_output);

}  // namespace docx

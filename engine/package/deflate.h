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

enum class InflateStatus { ok, over_limit, corrupt };

struct InflateOutcome {
  InflateStatus status = InflateStatus::corrupt;
  // ok: the whole output. over_limit: the first max_output + 1 bytes, never more.
  std::vector<std::uint8_t> bytes;
};

// As inflate_raw, but tells an output over max_output apart from a damaged stream (the
// limit is checked before the stream's end is). The buffer starts at initial_reserve bytes
// and grows only as data arrives, so a forged size cannot force a large allocation.
InflateOutcome inflate_raw_bounded(std::span<const std::uint8_t> input, std::size_t max_output,
                                   std::size_t initial_reserve);

// CRC-32 as stored in zip headers.
std::uint32_t crc32_of(std::span<const std::uint8_t> data);

}  // namespace docx

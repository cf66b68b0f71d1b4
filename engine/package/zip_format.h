/*
 * Reads and writes little-endian integers byte by byte, so the result depends on neither the
 * host's byte order nor alignment. The typed readers wrap read_le and differ in width; the writers
 * append to a growing buffer, the wider ones built from put16.
 */
#pragma once
// Little-endian fields and record signatures of the zip format, shared by reader and writer.
#include <cstdint>
#include <span>
#include <vector>

namespace docx::zip {

// Stored low byte first, so this one appears in an archive as 50 4B 03 04.
inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kFlagUtf8Name = 0x0800;

// Callers check bounds; reads past the end yield zero bytes rather than faulting.
inline std::uint64_t read_le(std::span<const std::uint8_t> b, std::uint64_t at, int width) {
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) {
    const std::uint64_t pos = at + static_cast<std::uint64_t>(i);
    v = (v << 8) | (pos < b.size() ? b[static_cast<std::size_t>(pos)] : 0u);
  }
  return v;
}
inline std::uint16_t read16(std::span<const std::uint8_t> b, std::uint64_t at) {
  return static_cast<std::uint16_t>(read_le(b, at, 2));
}
inline std::uint32_t read32(std::span<const std::uint8_t> b, std::uint64_t at) {
  return static_cast<std::uint32_t>(read_le(b, at, 4));
}
inline std::uint64_t read64(std::span<const std::uint8_t> b, std::uint64_t at) { return read_le(b, at, 8); }

// Keeps the low 16 bits and silently drops the rest, so the caller must make sure that the value
// fits.
inline void put16(std::vector<std::uint8_t>& out, std::uint64_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(std::vector<std::uint8_t>& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}
// The low half goes first, which keeps the whole eight bytes little-endian.
inline void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  put32(out, v & 0xFFFFFFFF);
  put32(out, v >> 32);
}

}  // namespace docx::zip

#pragma once
// Picture files small enough to write in a test: a real 1 × 1 PNG, and headers that carry
// only the signature and size the engine reads.
#include <cstdint>
#include <string>

#include "package/package.h"

namespace docx::testing {

// A complete, decodable 1 × 1 PNG.
inline constexpr std::string_view kOnePixelPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

inline Bytes png_header(std::uint32_t width, std::uint32_t height) {
  Bytes bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
  return bytes;
}

inline Bytes gif_header(std::uint16_t width, std::uint16_t height) {
  return {'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(width & 0xFF), static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8), 0, 0, 0};
}

// SOI, an APP0 segment, fill bytes, then a baseline start-of-frame.
inline Bytes jpeg_header(std::uint16_t width, std::uint16_t height) {
  Bytes bytes = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F', 0xFF, 0xFF, 0xFF, 0xC0, 0x00, 0x11, 0x08};
  bytes.insert(bytes.end(), {static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height & 0xFF),
                             static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width & 0xFF), 3});
  return bytes;
}

inline std::string base64_of(const Bytes& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t a = bytes[i], b = i + 1 < bytes.size() ? bytes[i + 1] : 0u,
                        c = i + 2 < bytes.size() ? bytes[i + 2] : 0u;
    const std::uint32_t n = (a << 16) | (b << 8) | c;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace docx::testing

/*
 * Reads the kind and pixel size of PNG, GIF and JPEG data from its header bytes, decodes base64 or
 * data URL text, and works out a display size within limits. Nothing is decoded as an image, and
 * the functions share no state. Unrecognized, cut short or malformed input gives nullopt. Sizes of
 * zero are refused while sniffing, which matters because fit_picture divides by the natural width
 * and height.
 */
#include "edit/picture_data.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "edit/unicode_text.h"

namespace docx::edit {
namespace {

// Does no bounds check, so callers must test the size first; length may be at most 4. Bytes 01 2C
// give 300.
std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t length) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < length; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

std::optional<PictureInfo> sized(MediaKind kind, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return PictureInfo{kind, width, height};
}

// Walks the segments from just after the two-byte start marker until a frame header gives the
// size.
std::optional<PictureInfo> sniff_jpeg(std::span<const std::uint8_t> bytes) {
  std::size_t at = 2;
  while (true) {
    while (at < bytes.size() && bytes[at] != 0xFF) ++at;
    while (at < bytes.size() && bytes[at] == 0xFF) ++at;
    if (at >= bytes.size()) return std::nullopt;
    const std::uint8_t marker = bytes[at++];
    // These markers stand alone, with no length field to skip.
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9) return std::nullopt;
    const std::size_t segment = at - 1;  // the marker byte
    // C0 to CF are frame headers except C4, C8 and CC, which hold tables or are reserved.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Counted from the marker, height is at 4 and width at 6, so the last byte read is at 7.
      if (segment + 8 > bytes.size()) return std::nullopt;
      return sized(MediaKind::jpeg, big_endian(bytes, segment + 6, 2), big_endian(bytes, segment + 4, 2));
    }
    if (at + 2 > bytes.size()) return std::nullopt;
    const std::uint32_t length = big_endian(bytes, at, 2);
    if (length < 2) return std::nullopt;
    // The length includes its own two bytes, so this lands right after the segment; past the end,
    // the next pass returns nullopt.
    at += length;
  }
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<PictureInfo> sniff_picture(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 8> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The first chunk's width and height take bytes 16 to 23, hence the minimum of 24.
  if (bytes.size() >= 24 && std::equal(kPng.begin(), kPng.end(), bytes.begin())) {
    return sized(MediaKind::png, big_endian(bytes, 16, 4), big_endian(bytes, 20, 4));
  }
  const auto starts = [&](std::string_view signature) {
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (bytes.size() >= 10 && (starts("GIF87a") || starts("GIF89a"))) {
    // GIF stores sizes low byte first: 2C 01 is 300.
    return sized(MediaKind::gif, static_cast<std::uint32_t>(bytes[6] | (bytes[7] << 8)),
                 static_cast<std::uint32_t>(bytes[8] | (bytes[9] << 8)));
  }
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) return sniff_jpeg(bytes);
  return std::nullopt;
}

std::optional<Bytes> decode_base64(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One leftover character carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int value = base64_value(c);
    if (value < 0) return std::nullopt;
    // Used bits are never cleared; they shift out or are masked. "TWE" yields 77 after two
    // characters and 97 after the third, and the last 2 bits are dropped.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

std::optional<Bytes> decode_picture_data(std::string_view data) {
  if (data.starts_with("data:")) {
    // The media type before the comma is not read.
    const std::size_t comma = data.find(',');
    data = comma == std::string_view::npos ? std::string_view() : data.substr(comma + 1);
  }
  return decode_base64(trim_white_space(data));
}

PixelSize fit_picture(const PictureInfo& picture, std::optional<double> width, std::optional<double> height,
                      double limit_width, double limit_height) {
  // NaN, infinite, zero and negative sizes count as not given.
  const auto usable = [](std::optional<double> v) { return v && std::isfinite(*v) && *v > 0 ? v : std::nullopt; };
  width = usable(width);
  height = usable(height);
  const double natural_w = picture.width, natural_h = picture.height;
  PixelSize size;
  if (width && height) {
    size = {*width, *height};
  } else if (width) {
    size = {*width, *width * natural_h / natural_w};
  } else if (height) {
    size = {*height * natural_w / natural_h, *height};
  } else {
    const double w = std::min(natural_w, limit_width);
    size = {w, w * natural_h / natural_w};
  }
  // The 1.0 prevents enlarging. A 1000 by 2000 picture with limits 600 by 800 starts as 600 by
  // 1200 and ends as 400 by 800.
  const double scale = std::min({limit_width / size.width, limit_height / size.height, 1.0});
  // A very thin picture still keeps at least one pixel.
  size.width = std::max(1.0, std::round(size.width * scale));
  size.height = std::max(1.0, std::round(size.height * scale));
  return size;
}

}  // namespace docx::edit

#pragma once
// What the insertion operations need to know about a picture's bytes: its kind and pixel
// size from the file signature, the base64 of data URLs, and the size it is written at.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "package/package.h"
#include "result.h"

namespace docx::edit {

inline constexpr std::size_t kMaxPictureBytes = 15'728'640;  // 15 MB
inline constexpr std::string_view kPictureTooLargeMessage = "La imagen supera el máximo de 15 MB.";

struct PictureInfo {
  MediaKind kind = MediaKind::png;
  std::uint32_t width = 0;  // pixels
  std::uint32_t height = 0;
};

// PNG, GIF or JPEG with a readable, non-zero size; nothing otherwise.
std::optional<PictureInfo> sniff_picture(std::span<const std::uint8_t> bytes);

// Standard base64 (padding optional, blanks refused); nothing when it is not valid.
std::optional<Bytes> decode_base64(std::string_view text);

// The bytes of a data URL ("data:…," prefix dropped) or of bare base64, trimmed first.
std::optional<Bytes> decode_picture_data(std::string_view data);

struct PixelSize {
  double width = 0;
  double height = 0;
};

// The requested size (positive finite values only; one side alone keeps the aspect ratio;
// neither: the natural width limited to `limit_width`), then scaled down to fit both limits
// and rounded to at least 1.
PixelSize fit_picture(const PictureInfo& picture, std::optional<double> width, std::optional<double> height,
                      double limit_width, double limit_height);

}  // namespace docx::edit

#pragma once
// The page background: its colour in the document part and a background picture kept as
// a media part of its own. Each call is one undo step without a selection.
#include <cstdint>
#include <span>
#include <string_view>

#include "package/package.h"
#include "result.h"

namespace docx::edit {

// Leading "#" dropped, upper-cased; an empty colour is refused.
Status set_background_color(Package& package, std::string_view color);

// `type` names the format ("jpg"/"jpeg" in it: JPEG, else PNG); the bytes are not checked.
Status set_background_image(Package& package, std::span<const std::uint8_t> picture, std::string_view type);

}  // namespace docx::edit

#pragma once
// Inserting a picture at a caret: inline in a paragraph of its own, or anchored (with
// wrapping and position) at the start of the caret's paragraph.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

struct NewImage {
  std::optional<double> width, height;  // pixels
  std::optional<std::string> align;     // left, center or right
  std::optional<std::string> alt;
  std::optional<std::string> wrap, wrap_side, h_relative, h_align, v_relative, v_align;
  std::optional<double> h_offset, v_offset, distance;

  // Any placement value given ("inline" wrapping counts as none).
  bool anchored() const;
};

// Failures read "JSON deserialization error: " + the reader's message.
Result<NewImage> read_new_image(std::string_view json);

// The export: one undo step with `selection`; InsertResult {caret, paragraph}.
Result<std::string> insert_image(Package& package, ModelCache& models, std::uint32_t paragraph, std::uint32_t offset,
                                 std::span<const std::uint8_t> picture, std::string_view image_json,
                                 std::optional<std::string> selection);

}  // namespace docx::edit

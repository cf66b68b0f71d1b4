#pragma once
// Pictures already in a paragraph, addressed by paragraph and position among its
// drawings: resizing, wrapping, positioning, distances and alternative text, and
// deletion. All lengths are pixels; the drawing is rewritten in EMU (pixels × 9525).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

// Every field optional; an ImageUpdate JSON record.
struct ImageUpdate {
  std::optional<double> width, height;
  bool keep_ratio = true;
  std::optional<std::string> wrap, wrap_side, h_relative, h_align, v_relative, v_align;
  std::optional<double> h_offset, v_offset;
  std::optional<double> distance, dist_top, dist_bottom, dist_left, dist_right;
  std::optional<std::string> alt;

  bool moves() const { return h_relative || h_offset || h_align || v_relative || v_offset || v_align; }
};

// Reading failures carry "JSON deserialization error: " and the reader's message.
Result<ImageUpdate> read_image_update(std::string_view json);

// The placement words must be known and every number finite (Spanish messages). Also
// checks the placement given with an inserted picture.
Status validate_image_update(const ImageUpdate& update);

// Applies the update to picture `index` of body paragraph `paragraph` and writes the
// document part once. Runs inside the caller's edit call (anchored insertion uses it).
Status update_picture(Package& package, ModelCache& models, std::uint32_t paragraph, std::uint32_t index,
                      const ImageUpdate& update);

// The session operations: each one undo step whose selection after is the given selection.
// update_image answers {"index","paragraph"}.
Result<std::string> update_image(Package& package, ModelCache& models, std::uint32_t paragraph, std::uint32_t index,
                                 std::string_view update_json, std::optional<std::string> selection);
Status delete_image(Package& package, ModelCache& models, std::uint32_t paragraph, std::uint32_t index,
                    std::optional<std::string> selection);

}  // namespace docx::edit

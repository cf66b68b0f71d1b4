#pragma once
// The DrawingML of a picture already in a paragraph: where its drawing lies, and the
// drawing rewritten (inline or anchored) from a new placement.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_types.h"
#include "result.h"

namespace docx::edit {

// Picture k of a paragraph element, ranges relative to the element.
struct PictureSpot {
  ByteRange drawing;
  ByteRange replaced;              // the drawing, or the mc:AlternateContent around it
  std::optional<ByteRange> run;    // the run that holds it
  std::string wrapper_namespaces;  // xmlns declarations of the replaced wrappers, as attributes
};

// The drawings of the paragraph in order, not counting those in VML, embedded objects,
// text boxes, revision records or a markup-compatibility fallback. Nothing when there are
// fewer than index + 1.
Result<std::optional<PictureSpot>> find_picture(std::string_view paragraph, std::uint32_t index);

// The largest relativeHeight of the part's anchors, when any has one.
std::optional<std::uint64_t> largest_relative_height(std::string_view part_xml);

// `placement` holds the picture's new size, wrap, position, distances and alt text;
// `alt_given` whether the alt text was set by the update. Fails when the drawing has no
// wp:inline nor wp:anchor, or no a:graphic.
Result<std::string> rewrite_drawing(std::string_view drawing, const ImageRef& placement, bool alt_given,
                                    std::uint64_t new_relative_height, std::string_view wrapper_namespaces);

// Whether a run holds nothing but its properties (and a last-rendered page break).
Result<bool> run_is_empty(std::string_view run);

}  // namespace docx::edit

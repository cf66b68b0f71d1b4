#pragma once
// DrawingML (drawing) and VML (pict) pictures, shapes and text boxes into ImageRef records.
#include <cstddef>
#include <optional>
#include <vector>

#include "model/model_types.h"
#include "model/style_sheet.h"
#include "model/token_source.h"

namespace docx {

// The source is just after the drawing start tag; consumes up to its end tag. Nothing when
// the drawing holds no picture relationship, no shape, or no positive width.
std::optional<ImageRef> read_drawing(XmlTokenSource& source, const StyleSheet& sheet, std::size_t text_box_depth);
// The source is just after the pict start tag; one ImageRef per VML shape.
std::vector<ImageRef> read_vml(XmlTokenSource& source, const StyleSheet& sheet, std::size_t text_box_depth);

}  // namespace docx

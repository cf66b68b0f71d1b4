#pragma once
// The layout call behind docxsession_compute_canvas_layout_json: lays the document out,
// writes the page display list (with stubs for unchanged pages when asked) and keeps what
// later calls need: the width cache, the page fingerprints and the last layout.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layout/page_layout.h"
#include "layout/text_measure.h"
#include "model/document_info.h"
#include "result.h"

namespace docx::layout {

// The part of a session that belongs to layout.
struct LayoutState {
  WidthCache widths;
  std::vector<std::uint64_t> fingerprints;
  std::optional<DocumentLayout> last_layout;

  // docxsession_reset_measurements
  void reset_measurements() { widths.clear(); }
};

struct CanvasLayoutRequest {
  std::optional<std::string> watermark_text;
  double watermark_opacity = 0.0;
  TextMeasurer* measurer = nullptr;  // none: the estimate, with a cache used for this call only
  bool incremental = false;
};

std::string compute_canvas_layout_json(const std::vector<BodyElement>& body, const DocumentInfo& info,
                                       PictureSource& pictures, const CanvasLayoutRequest& request, LayoutState& state);

}  // namespace docx::layout

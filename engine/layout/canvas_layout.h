#pragma once
// The layout call behind docxsession_compute_canvas_layout_json: lays the document out,
// writes the page display list (with stubs for unchanged pages when asked) and keeps what
// later calls need: the width cache, the page fingerprints and the last layout.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layout/package_pictures.h"
#include "layout/page_layout.h"
#include "layout/paragraph_cache.h"
#include "layout/text_measure.h"
#include "model/document_info.h"
#include "model/model_cache.h"
#include "result.h"

namespace docx::layout {

// The part of a session that belongs to layout.
struct LayoutState {
  WidthCache widths;
  std::vector<std::uint64_t> fingerprints;
  std::optional<DocumentLayout> last_layout;
  std::vector<std::string> page_texts;  // the last layout's pages as JSON, for pages that stay equal
  PictureUrlCache picture_urls;
  ParagraphCache paragraphs;  // only for calls with a measurer, whose widths it holds
  // What the last layout was made from, to tell whether its pages can be taken over.
  std::shared_ptr<const DocumentInfo> last_info;
  std::uint64_t last_model_generation = 0;
  std::optional<std::string> last_watermark;
  double last_watermark_opacity = 0.0;
  bool last_measured = false;
  bool widths_kept = false;  // the widths of the last layout are still those the cache gives

  // docxsession_reset_measurements
  void reset_measurements() {
    widths.clear();
    paragraphs.clear();
    widths_kept = false;
  }
};

struct CanvasLayoutRequest {
  std::optional<std::string> watermark_text;
  double watermark_opacity = 0.0;
  TextMeasurer* measurer = nullptr;  // none: the estimate, with a cache used for this call only
  bool incremental = false;
  // Stop once this many pages are laid out (the rest waits for a later call); none: all.
  std::optional<std::size_t> page_limit;
};

// What the caller knows of the inputs since the last call: how the body elements changed
// (nothing known: none), and whether the document information is the same record.
struct LayoutHint {
  std::optional<ElementChange> change;
  bool same_info = false;
};

// Reads the body model and the document information through the cache (a failure of
// either is the call's error), then lays out with the package's pictures.
Result<std::string> compute_document_layout_json(const Package& package, ModelCache& model,
                                                 const CanvasLayoutRequest& request, LayoutState& state);

// Where each body picture landed: the first box of every picture with indices.
struct PlacedPicture {
  std::uint32_t paragraph = 0;
  std::uint32_t index = 0;
  std::uint32_t page = 0;
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};
std::vector<PlacedPicture> placed_pictures(const DocumentLayout& layout);

// Pages of the last layout are taken over where the hint allows it; the result is the same
// as a layout from scratch.
std::string compute_canvas_layout_json(const std::vector<BodyElement>& body, const DocumentInfo& info,
                                       PictureSource& pictures, const CanvasLayoutRequest& request, LayoutState& state,
                                       const LayoutHint& hint = {});

}  // namespace docx::layout

#include "layout/canvas_layout.h"

#include "layout/display_list_json.h"

namespace docx::layout {

std::string compute_canvas_layout_json(const std::vector<BodyElement>& body, const DocumentInfo& info,
                                       PictureSource& pictures, const CanvasLayoutRequest& request, LayoutState& state) {
  WidthCache call_cache;
  Measure measure(request.measurer != nullptr ? state.widths : call_cache, request.measurer);
  LayoutOptions options;
  options.watermark_text = request.watermark_text;
  options.watermark_opacity = request.watermark_opacity;
  DocumentLayout layout = layout_document(body, info, options, measure, pictures);

  std::vector<std::string> texts;
  std::vector<std::uint64_t> fingerprints;
  texts.reserve(layout.pages.size());
  fingerprints.reserve(layout.pages.size());
  for (std::size_t i = 0; i < layout.pages.size(); ++i) {
    std::string text = page_json(layout.pages[i]);
    const std::uint64_t fingerprint = page_fingerprint(text);
    if (request.incremental && i < state.fingerprints.size() && state.fingerprints[i] == fingerprint)
      text = unchanged_page_stub(layout.pages[i].page_number);
    texts.push_back(std::move(text));
    fingerprints.push_back(fingerprint);
  }
  state.fingerprints = std::move(fingerprints);
  std::string out = display_list_json(layout.page_width, layout.page_height, texts);
  state.last_layout = std::move(layout);
  return out;
}

}  // namespace docx::layout

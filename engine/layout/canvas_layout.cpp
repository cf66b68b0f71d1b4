#include "layout/canvas_layout.h"

#include <set>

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

Result<std::string> compute_document_layout_json(const Package& package, ModelCache& model,
                                                 const CanvasLayoutRequest& request, LayoutState& state) {
  auto body = model.read_document(package);
  if (!body.ok()) return body.take_error();
  auto info = model.read_document_info(package);
  if (!info.ok()) return info.take_error();
  PackagePictureSource pictures(package, *info.value(), state.picture_urls);
  return compute_canvas_layout_json(body.value()->elements, *info.value(), pictures, request, state);
}

std::vector<PlacedPicture> placed_pictures(const DocumentLayout& layout) {
  std::vector<PlacedPicture> out;
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  const auto add = [&](const auto& item, std::uint32_t page) {
    if (!item.paragraph_index || !item.image_index) return;
    if (!seen.emplace(*item.paragraph_index, *item.image_index).second) return;
    out.push_back({*item.paragraph_index, *item.image_index, page, item.x, item.y, item.width, item.height});
  };
  for (const DisplayPage& page : layout.pages)
    for (const DisplayItem& item : page.items) {
      if (const auto* image = std::get_if<ImageItem>(&item)) add(*image, page.page_number);
      if (const auto* shape = std::get_if<ShapeItem>(&item)) add(*shape, page.page_number);
    }
  return out;
}

}  // namespace docx::layout

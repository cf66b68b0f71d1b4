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
  ParagraphCache* reuse = request.measurer != nullptr ? &state.paragraphs : nullptr;
  DocumentLayout layout = layout_document(body, info, options, measure, pictures, reuse);
  if (reuse != nullptr) reuse->sweep();

  std::vector<std::uint64_t> fingerprints;
  std::vector<std::string> page_texts;
  std::vector<std::string> stubs;
  std::vector<std::string_view> sent;
  fingerprints.reserve(layout.pages.size());
  page_texts.reserve(layout.pages.size());
  stubs.reserve(layout.pages.size());
  const DocumentLayout* previous = state.last_layout ? &*state.last_layout : nullptr;
  for (std::size_t i = 0; i < layout.pages.size(); ++i) {
    // A page equal to the one at its position last time has the same text: no need to write it.
    const bool same = previous != nullptr && i < previous->pages.size() && i < state.page_texts.size() &&
                      i < state.fingerprints.size() && previous->pages[i] == layout.pages[i];
    page_texts.push_back(same ? std::move(state.page_texts[i]) : page_json(layout.pages[i]));
    fingerprints.push_back(same ? state.fingerprints[i] : page_fingerprint(page_texts.back()));
  }
  for (std::size_t i = 0; i < layout.pages.size(); ++i) {
    if (request.incremental && i < state.fingerprints.size() && state.fingerprints[i] == fingerprints[i]) {
      stubs.push_back(unchanged_page_stub(layout.pages[i].page_number));
      sent.push_back(stubs.back());
    } else {
      sent.push_back(page_texts[i]);
    }
  }
  std::string out = display_list_json(layout.page_width, layout.page_height, sent);
  state.fingerprints = std::move(fingerprints);
  state.page_texts = std::move(page_texts);
  state.last_layout = std::move(layout);
  return out;
}

Result<std::string> compute_document_layout_json(const Package& package, ModelCache& model,
                                                 const CanvasLayoutRequest& request, LayoutState& state) {
  auto body = model.read_document(package);
  if (!body.ok()) return body.take_error();
  auto info = model.read_document_info(package);
  if (!info.ok()) return info.take_error();
  if (auto refused = oversized_table_message(body.value()->elements, *info.value())) return make_error(*refused);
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

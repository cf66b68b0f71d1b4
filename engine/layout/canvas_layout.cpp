/*
 * Turns the body into pages and the pages into the display list text, carrying state from one call
 * to the next. The document entry point reads the model, works out what changed since the last
 * call and passes that as a hint to the canvas layout. That function reuses pages and page texts
 * where it can, then replaces the stored state for the next call. A separate walk over a finished
 * layout reports where pictures landed.
 */
#include "layout/canvas_layout.h"

#include <algorithm>
#include <set>

#include "layout/display_list_json.h"

namespace docx::layout {

std::string compute_canvas_layout_json(const std::vector<BodyElement>& body, const DocumentInfo& info,
                                       PictureSource& pictures, const CanvasLayoutRequest& request, LayoutState& state,
                                       const LayoutHint& hint) {
  WidthCache call_cache;
  const bool measured = request.measurer != nullptr;
  // Without a measurer the widths are estimates, so they go to a cache that dies with this call
  // and never mix with measured widths in the state.
  Measure measure(measured ? state.widths : call_cache, request.measurer);
  LayoutOptions options;
  options.watermark_text = request.watermark_text;
  options.watermark_opacity = request.watermark_opacity;
  ParagraphCache* reuse_lines = measured ? &state.paragraphs : nullptr;

  // The last layout's pages can be taken over when its widths, frame and watermark hold.
  DocumentLayout* previous = state.last_layout ? &*state.last_layout : nullptr;
  LayoutReuse reuse;
  // A reset of the measurements clears widths_kept, which rules out taking over pages until a
  // measured layout has been stored again.
  const bool same_widths = measured && state.last_measured && state.widths_kept;
  if (previous != nullptr && hint.change && same_widths && state.last_watermark == request.watermark_text &&
      state.last_watermark_opacity == request.watermark_opacity) {
    reuse = LayoutReuse{previous, *hint.change, hint.same_info};
  }
  DocumentLayout layout = layout_document(body, info, options, measure, pictures, reuse_lines,
                                          reuse.previous != nullptr ? &reuse : nullptr, LayoutLimit{request.page_limit});
  // Sweeping after a partial pass would also drop lines of pages that were taken over. The size
  // limit forces it anyway once the cache outgrows the body: with 100 elements, above 4 * 164 =
  // 656 entries.
  const bool all_laid_out =
      std::none_of(layout.origin.begin(), layout.origin.end(), [](PageOrigin o) { return o != PageOrigin::laid_out; });
  // Paragraphs of pages taken over were not asked for: only a whole pass may drop the rest.
  if (reuse_lines != nullptr && (all_laid_out || reuse_lines->size() > 4 * (body.size() + 64))) reuse_lines->sweep();

  std::vector<std::uint64_t> fingerprints;
  std::vector<std::string> page_texts;
  std::vector<std::string> stubs;
  std::vector<std::string_view> sent;
  fingerprints.reserve(layout.pages.size());
  page_texts.reserve(layout.pages.size());
  // One slot per page is reserved because `sent` holds views into these strings; a reallocation
  // while stubs are added could leave the views dangling.
  stubs.reserve(layout.pages.size());
  for (std::size_t i = 0; i < layout.pages.size(); ++i) {
    const bool known = i < state.page_texts.size() && i < state.fingerprints.size();
    // A page taken over whole, or equal to the one at its position last time, has the same
    // text: no need to write it. (Pages taken over are gone from the previous layout.)
    const bool same = known && (layout.origin[i] == PageOrigin::kept ||
                                (layout.origin[i] == PageOrigin::laid_out && previous != nullptr &&
                                 i < previous->pages.size() && previous->pages[i] == layout.pages[i]));
    // The old text is moved out, so state.page_texts has gaps until it is replaced below. The old
    // fingerprints stay whole, since the next loop compares against them.
    page_texts.push_back(same ? std::move(state.page_texts[i]) : page_json(layout.pages[i]));
    fingerprints.push_back(same ? state.fingerprints[i] : page_fingerprint(page_texts.back()));
  }
  for (std::size_t i = 0; i < layout.pages.size(); ++i) {
    // Pages are compared by position with the previous call, whether or not that call was
    // incremental. A position past the old page count is sent in full.
    if (request.incremental && i < state.fingerprints.size() && state.fingerprints[i] == fingerprints[i]) {
      stubs.push_back(unchanged_page_stub(layout.pages[i].page_number));
      sent.push_back(stubs.back());
    } else {
      sent.push_back(page_texts[i]);
    }
  }
  // Must come before the layout is moved into the state, because it still reads the page size from
  // it.
  std::string out = display_list_json(layout.page_width, layout.page_height, sent);
  state.fingerprints = std::move(fingerprints);
  state.page_texts = std::move(page_texts);
  // `previous` points into this same object, so from here on it no longer shows the old layout.
  state.last_layout = std::move(layout);
  state.last_watermark = request.watermark_text;
  state.last_watermark_opacity = request.watermark_opacity;
  state.last_measured = measured;
  state.widths_kept = measured;
  return out;
}

Result<std::string> compute_document_layout_json(const Package& package, ModelCache& model,
                                                 const CanvasLayoutRequest& request, LayoutState& state) {
  auto body = model.read_document(package);
  if (!body.ok()) return body.take_error();
  auto info = model.read_document_info(package);
  if (!info.ok()) return info.take_error();
  // A refusal returns before the layout state is touched, so the last layout remains usable for
  // the next call.
  if (auto refused = oversized_table_message(body.value()->elements, *info.value())) return make_error(*refused);
  PackagePictureSource pictures(package, *info.value(), state.picture_urls);
  LayoutHint hint;
  // Without an earlier layout the change stays unset, and the whole document is laid out.
  if (state.last_layout) hint.change = model.change_since(state.last_model_generation);
  // Compares pointers, not contents. Holding the old record in last_info keeps its address from
  // being reused by a different one.
  hint.same_info = state.last_info == info.value();
  std::string out = compute_canvas_layout_json(body.value()->elements, *info.value(), pictures, request, state, hint);
  state.last_info = info.value();
  state.last_model_generation = model.generation();
  return out;
}

// Goes through pages and items in order, so a picture that appears on pages 2 and 3 is reported
// with its box on page 2. Items lacking either index are skipped.
std::vector<PlacedPicture> placed_pictures(const DocumentLayout& layout) {
  std::vector<PlacedPicture> out;
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  // Generic because image and shape items are separate types that share the fields used here. Both
  // go through one `seen` set, so a picture drawn as an image and as a shape is still listed once.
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

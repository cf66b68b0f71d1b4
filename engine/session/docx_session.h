#pragma once
// One open document: its package (parts and undo history), the model cache, the layout
// state (last layout, fingerprints, text-width cache) and the typing step. Created only from bytes, a blank page or the sample.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edit/text_edit.h"
#include "json/model_views.h"
#include "layout/canvas_layout.h"
#include "layout/text_measure.h"
#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx {

class DocxSession {
 public:
  static Result<std::unique_ptr<DocxSession>> open(std::span<const std::uint8_t> bytes);
  static Result<std::unique_ptr<DocxSession>> open_blank(std::optional<std::string_view> size_name);
  static Result<std::unique_ptr<DocxSession>> open_sample();

  Package& package() { return package_; }
  const Package& package() const { return package_; }
  ModelCache& model() { return model_; }

  // The last layout, page fingerprints and width cache.
  layout::LayoutState& layout_state() { return layout_; }
  bool has_layout() const { return layout_.last_layout.has_value(); }
  // The last layout stopped early at its page limit: the rest of the document waits.
  bool layout_pending() const { return layout_.last_layout && layout_.last_layout->pending.has_value(); }
  void reset_measurements() { layout_.reset_measurements(); }
  // Which pending undo step the editor's own typing began, for the merge flag.
  edit::TypingStep& typing() { return typing_; }

  Result<Bytes> export_bytes() const { return package_.export_bytes(); }
  // Both never fail: an empty history gives {"done":false,"selection":null}.
  std::string undo();
  std::string redo();
  bool can_undo() const { return package_.can_undo(); }
  bool can_redo() const { return package_.can_redo(); }

  // Read-only queries; none changes a part or the undo history.
  Result<std::string> raw_text();
  Result<std::string> stats_json();
  Result<std::string> document_elements_json();
  Result<std::string> paragraphs_json();
  Result<std::string> tables_json();
  Result<std::string> header_footer_paragraphs_json();
  // The element list as it changed since the caller's copy of model generation `since` (the
  // whole list when that is not known), and the header and footer paragraphs when they
  // changed since information generation `since_info`.
  Result<std::string> element_changes_json(std::optional<std::uint64_t> since, std::optional<std::uint64_t> since_info);
  Result<std::string> image_list_json();

  // Lays the document out and keeps the result as the last layout.
  Result<std::string> canvas_layout_json(const layout::CanvasLayoutRequest& request);
  // Answers from the last layout only: null (an empty list for rectangles) without one.
  // `measurer` may be null (width cache, then the estimate).
  std::string caret_box_json(std::uint32_t paragraph, std::uint32_t offset, layout::TextMeasurer* measurer,
                             std::optional<std::uint32_t> page);
  std::string hit_test_json(std::uint32_t page, double x, double y, layout::TextMeasurer* measurer,
                            bool header_footer);
  std::string move_vertical_json(std::uint32_t paragraph, std::uint32_t offset, int direction, double goal_x,
                                 layout::TextMeasurer* measurer, std::optional<std::uint32_t> page);
  std::string selection_rects_json(layout::CaretPosition from, layout::CaretPosition to,
                                   layout::TextMeasurer* measurer, std::optional<std::uint32_t> page);

 private:
  explicit DocxSession(Package package);
  std::string after_history_step(HistoryOutcome outcome);

  Package package_;
  ModelCache model_;
  layout::LayoutState layout_;
  edit::TypingStep typing_;
};

// The package limits every session opens with.
PackageLimits session_package_limits();

}  // namespace docx

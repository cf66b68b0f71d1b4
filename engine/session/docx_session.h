#pragma once
// One open document: its package (parts and undo history), the model cache, the last
// layout and the text-width cache. Created only from bytes, a blank page or the sample.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/model_views.h"
#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx {

// What the query and caret operations need from the last computed layout. Empty until the
// first layout; every layout replaces it.
struct LaidOutImage {
  std::uint32_t paragraph = 0;
  std::uint32_t index = 0;
  json::ImageBounds bounds;
};
struct LastLayout {
  double page_width = 0.0;
  double page_height = 0.0;
  std::uint32_t page_count = 0;
  std::vector<LaidOutImage> images;
};

class DocxSession {
 public:
  static Result<std::unique_ptr<DocxSession>> open(std::span<const std::uint8_t> bytes);
  static Result<std::unique_ptr<DocxSession>> open_blank(std::optional<std::string_view> size_name);
  static Result<std::unique_ptr<DocxSession>> open_sample();

  Package& package() { return package_; }
  const Package& package() const { return package_; }
  ModelCache& model() { return model_; }

  const std::optional<LastLayout>& last_layout() const { return last_layout_; }
  void set_last_layout(LastLayout layout) { last_layout_ = std::move(layout); }
  std::vector<std::uint64_t>& page_fingerprints() { return page_fingerprints_; }
  // Text widths by the key the layout builds; emptied by reset_measurements.
  std::map<std::string, double, std::less<>>& width_cache() { return width_cache_; }
  void reset_measurements() { width_cache_.clear(); }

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
  Result<std::string> image_list_json();

 private:
  explicit DocxSession(Package package);
  std::string after_history_step(HistoryOutcome outcome);

  Package package_;
  ModelCache model_;
  std::optional<LastLayout> last_layout_;
  std::vector<std::uint64_t> page_fingerprints_;
  std::map<std::string, double, std::less<>> width_cache_;
};

// The package limits every session opens with.
PackageLimits session_package_limits();

}  // namespace docx

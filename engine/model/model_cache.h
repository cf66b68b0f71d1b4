#pragma once
// The session's model state: its style sheet and the body model and document information
// cached by package revision. A model handed out stays valid for its holder after the
// cache moves on.
#include <cstdint>
#include <memory>
#include <optional>

#include "model/document_info.h"
#include "model/document_reader.h"
#include "model/style_sheet.h"
#include "package/package.h"
#include "result.h"

namespace docx {

class ModelCache {
 public:
  ModelCache() = default;
  explicit ModelCache(StyleSheet sheet) : sheet_(std::move(sheet)) {}

  const StyleSheet& style_sheet() const { return sheet_; }

  // Rebuilds the style sheet from the package's current parts (after new styles, or undo or
  // redo restored styles, numbering or a theme), raises the edit revision and drops the
  // cached models.
  void reload_styles(Package& package);

  // The body model, re-read only when the package's edit revision moved.
  Result<std::shared_ptr<const DocumentModel>> read_document(const Package& package);
  // The document information, re-read when the aux revision or the fingerprint of the
  // document part's section, background and picture references moved.
  Result<std::shared_ptr<const DocumentInfo>> read_document_info(const Package& package);

 private:
  StyleSheet sheet_;
  std::uint64_t style_generation_ = 0;
  std::shared_ptr<const DocumentModel> model_;
  std::uint64_t model_revision_ = 0;
  std::uint64_t model_style_generation_ = 0;
  std::shared_ptr<const DocumentInfo> info_;
  std::uint64_t info_aux_revision_ = 0;
  std::uint64_t info_fingerprint_ = 0;
  std::uint64_t info_style_generation_ = 0;
};

// 64-bit fingerprint of the document part's section-property spans, background spans and
// embedded-picture references, plus the session's background colour and picture.
std::uint64_t document_info_fingerprint(const Package& package);

}  // namespace docx

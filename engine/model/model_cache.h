#pragma once
// The session's model state: its style sheet and the body model and document information
// cached by package revision. A model handed out stays valid for its holder after the
// cache moves on.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/document_info.h"
#include "model/document_reader.h"
#include "model/element_change.h"
#include "model/section_text.h"
#include "model/style_sheet.h"
#include "package/package.h"
#include "result.h"

namespace docx {

// The document part's share of that fingerprint, with the element spans it hashes whole.
struct TextFingerprint {
  std::uint64_t hash = 0;
  std::vector<TextSpan> hashed;
};
TextFingerprint document_text_fingerprint(std::string_view text);

class ModelCache {
 public:
  ModelCache() = default;
  explicit ModelCache(StyleSheet sheet) : sheet_(std::move(sheet)) {}

  const StyleSheet& style_sheet() const { return sheet_; }

  // Rebuilds the style sheet from the package's current parts (after new styles, or undo or
  // redo restored styles, numbering or a theme), raises the edit revision and drops the
  // cached models.
  void reload_styles(Package& package);

  // The body model, re-read only when the package's edit revision moved, and then only
  // around what changed in the document part when that gives the same model.
  Result<std::shared_ptr<const DocumentModel>> read_document(const Package& package);
  // Each body model read gets the next generation number (0 before the first).
  std::uint64_t generation() const { return generation_; }
  // How the elements of the current model differ from those of generation `since`, when
  // that is known (every read since then was partial).
  std::optional<ElementChange> change_since(std::uint64_t since) const;
  // The document information, re-read when the aux revision or the fingerprint of the
  // document part's section, background and picture references moved.
  Result<std::shared_ptr<const DocumentInfo>> read_document_info(const Package& package);
  // Each document information read gets the next generation number.
  std::uint64_t info_generation() const { return info_generation_; }

 private:
  StyleSheet sheet_;
  std::uint64_t style_generation_ = 0;
  struct Step {
    std::uint64_t from = 0;  // the generation it starts at
    ElementChange change;
    std::size_t from_count = 0;  // elements before and after
    std::size_t to_count = 0;
  };

  std::shared_ptr<DocumentModel> model_;
  PartBytes model_bytes_;  // the document part the model was read from
  std::uint64_t generation_ = 0;
  std::vector<Step> steps_;  // the partial reads that led to the current model, oldest first
  std::uint64_t model_revision_ = 0;
  std::uint64_t model_style_generation_ = 0;
  // The document information's fingerprint, kept up to date over edits of the document part.
  std::uint64_t info_fingerprint(const Package& package);
  PartBytes text_bytes_;
  TextFingerprint text_print_;
  std::shared_ptr<const DocumentInfo> info_;
  std::uint64_t info_generation_ = 0;
  std::uint64_t info_aux_revision_ = 0;
  std::uint64_t info_fingerprint_ = 0;
  std::uint64_t info_style_generation_ = 0;
};

// 64-bit fingerprint of the document part's section-property spans, background spans and
// embedded-picture references, plus the session's background colour and picture.
std::uint64_t document_info_fingerprint(const Package& package);


}  // namespace docx

#pragma once
// The editor's typing, deleting and pasting: one range from a position in one paragraph
// to a position in another (or the same) replaced by a text whose line feeds separate
// paragraphs and whose vertical tabs are line breaks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "layout/caret.h"
#include "model/model_cache.h"
#include "package/package.h"
#include "result.h"

namespace docx::edit {

// Remembers the undo step the last successful edit left pending, so that the merge flag
// joins only a step the editor's own typing began (never one another operation began).
class TypingStep {
 public:
  bool can_join(const Package& package) const;
  void remember(const Package& package);

 private:
  struct Mark {
    std::uint64_t edit_revision = 0, aux_revision = 0;
    std::size_t undo_size = 0, redo_size = 0;
    bool operator==(const Mark&) const = default;
  };
  static Mark mark_of(const Package& package);
  std::optional<Mark> mark_;
};

struct TextEdit {
  layout::CaretPosition start;
  layout::CaretPosition end;
  std::string text;
  std::optional<std::string> selection;  // kept unread with the undo step
  bool merge = false;
};

// The caret after the inserted text. A failure leaves parts and history as they were.
Result<layout::CaretPosition> edit_text(Package& package, ModelCache& models, TypingStep& typing, const TextEdit& edit);
// The same, answering with the CaretPosition JSON.
Result<std::string> edit_text_json(Package& package, ModelCache& models, TypingStep& typing, const TextEdit& edit);

}  // namespace docx::edit

#pragma once
// Per-call undo steps holding whole parts as they were before the call, with the host's
// selection texts kept unread. Bounded by step count and by the bytes the steps hold.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace docx {

using Bytes = std::vector<std::uint8_t>;
// Part contents are shared between the package, undo steps and call journals: a part
// replaced by an edit moves into the step without being copied.
using PartBytes = std::shared_ptr<const Bytes>;

inline constexpr std::size_t UNDO_LIMIT = 200;
// Keeps a large document from filling the WebAssembly heap with history.
inline constexpr std::uint64_t UNDO_BYTE_LIMIT = 256ull * 1024 * 1024;

struct SavedPart {
  std::string name;
  PartBytes bytes;  // null: the part did not exist
};

struct UndoStep {
  std::vector<SavedPart> saved_parts;
  std::optional<std::string> selection_before;
  std::optional<std::string> selection_after;

  bool has_saved(std::string_view name) const;
  std::uint64_t byte_size() const;
};

struct UndoResult {
  bool done = false;
  std::optional<std::string> selection;
  // {"done":true,"selection":"..."}: the selection text as a JSON string, or null.
  std::string to_json() const;
};

// What a call changed in the history, so a failing call can put it back exactly.
struct HistoryJournal {
  bool began_step = false;
  // began_step: the step that was pending before, when it was not pushed (it had saved
  // nothing, or there was none), and the steps the push evicted, oldest first.
  std::optional<UndoStep> previous_pending;
  bool previous_pushed = false;
  std::deque<UndoStep> evicted;
  // Joined an already pending step: its size and selection after at the start.
  std::size_t pending_saved_count = 0;
  std::optional<std::string> pending_selection_after;
  // The redo stack as it was, once a recorded change emptied it.
  std::optional<std::vector<UndoStep>> cleared_redo;
};

class UndoHistory {
 public:
  explicit UndoHistory(std::uint64_t byte_limit = UNDO_BYTE_LIMIT) : byte_limit_(byte_limit) {}

  // Commits any pending step and opens a new one.
  void begin_step(std::optional<std::string> selection_before, HistoryJournal* journal = nullptr);
  void commit_step(HistoryJournal* journal = nullptr);
  bool has_pending() const { return pending_.has_value(); }
  // Starts journalling a call that joins the pending step instead of beginning one.
  void join_pending(HistoryJournal& journal) const;

  // Records a part's bytes before its first change in the pending step; empties the redo
  // stack when something was recorded. Nothing happens without a pending step.
  void record_change(std::string_view name, const PartBytes& current, HistoryJournal* journal = nullptr);
  void set_step_selection_after(std::string selection);

  std::optional<UndoStep> pop_undo();
  std::optional<UndoStep> pop_redo();
  void push_undo_unchecked(UndoStep step);
  void push_redo(UndoStep step) { redo_.push_back(std::move(step)); }

  bool can_undo() const;
  bool can_redo() const { return !redo_.empty(); }
  std::size_t undo_size() const { return undo_.size(); }
  std::size_t redo_size() const { return redo_.size(); }

  // Puts the history back as it was when the journal started.
  void roll_back(HistoryJournal& journal);

 private:
  std::deque<UndoStep> undo_;
  std::vector<UndoStep> redo_;
  std::optional<UndoStep> pending_;
  std::uint64_t undo_bytes_ = 0;
  std::uint64_t byte_limit_;
};

std::string json_string(std::string_view text);

}  // namespace docx

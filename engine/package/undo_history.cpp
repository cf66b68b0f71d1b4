/*
 * Keeps undo and redo stacks of saved parts plus at most one pending step that is still collecting
 * changes. begin_step commits the old pending step and opens another, record_change fills it, and
 * commit_step pushes it and trims the oldest steps. Methods given a journal note what they
 * displace, so roll_back can reverse a failed call. undo_bytes_ must equal the summed byte_size of
 * the steps in undo_, so every push and pop adjusts it.
 */
#include "package/undo_history.h"

#include <algorithm>

#include "json/json_writer.h"

namespace docx {

bool UndoStep::has_saved(std::string_view name) const {
  return std::any_of(saved_parts.begin(), saved_parts.end(),
                     [&](const SavedPart& p) { return p.name == name; });
}

std::uint64_t UndoStep::byte_size() const {
  std::uint64_t n = selection_before.value_or("").size() + selection_after.value_or("").size();
  // A part that did not exist adds only its name, and a buffer shared by several steps is counted
  // in each of them.
  for (const SavedPart& p : saved_parts) n += p.name.size() + (p.bytes ? p.bytes->size() : 0);
  return n;
}

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  json::quoted_pieces(text, [&out](const char* piece, std::size_t size) { out.append(piece, size); });
  return out;
}

std::string UndoResult::to_json() const {
  return std::string("{\"done\":") + (done ? "true" : "false") +
         ",\"selection\":" + (selection ? json_string(*selection) : "null") + "}";
}

void UndoHistory::begin_step(std::optional<std::string> selection_before, HistoryJournal* journal) {
  commit_step(journal);
  if (journal) journal->began_step = true;
  pending_ = UndoStep{{}, std::move(selection_before), std::nullopt};
}

void UndoHistory::commit_step(HistoryJournal* journal) {
  if (!pending_) return;
  UndoStep step = std::move(*pending_);
  pending_.reset();
  // A step that saved nothing is never pushed, so it costs no undo slot; the journal keeps it
  // because a failed call must make it pending again.
  if (step.saved_parts.empty()) {
    if (journal) journal->previous_pending = std::move(step);
    return;
  }
  undo_bytes_ += step.byte_size();
  undo_.push_back(std::move(step));
  if (journal) journal->previous_pushed = true;
  // The newest step always stays, however large it is.
  while (undo_.size() > UNDO_LIMIT || (undo_bytes_ > byte_limit_ && undo_.size() > 1)) {
    // The size has to be read before the step is moved into the journal, which would leave nothing
    // to measure.
    undo_bytes_ -= undo_.front().byte_size();
    if (journal) journal->evicted.push_back(std::move(undo_.front()));
    undo_.pop_front();
  }
}

void UndoHistory::join_pending(HistoryJournal& journal) const {
  journal.began_step = false;
  journal.pending_saved_count = pending_ ? pending_->saved_parts.size() : 0;
  journal.pending_selection_after = pending_ ? pending_->selection_after : std::nullopt;
}

void UndoHistory::record_change(std::string_view name, const PartBytes& current, HistoryJournal* journal) {
  // Only the first change to a part counts; saving again would replace the state before the step
  // with one from the middle of it.
  if (!pending_ || pending_->has_saved(name)) return;
  pending_->saved_parts.push_back(SavedPart{std::string(name), current});
  // Saved once per journal, since a second save would overwrite the real redo stack with the
  // emptied one.
  if (journal && !journal->cleared_redo) journal->cleared_redo = std::move(redo_);
  redo_.clear();
}

void UndoHistory::set_step_selection_after(std::string selection) {
  if (pending_) pending_->selection_after = std::move(selection);
}

std::optional<UndoStep> UndoHistory::pop_undo() {
  if (undo_.empty()) return std::nullopt;
  UndoStep step = std::move(undo_.back());
  undo_.pop_back();
  undo_bytes_ -= step.byte_size();
  return step;
}

std::optional<UndoStep> UndoHistory::pop_redo() {
  if (redo_.empty()) return std::nullopt;
  UndoStep step = std::move(redo_.back());
  redo_.pop_back();
  return step;
}

// Ignores both limits, so the stack may exceed them until the next commit that pushes a step.
void UndoHistory::push_undo_unchecked(UndoStep step) {
  undo_bytes_ += step.byte_size();
  undo_.push_back(std::move(step));
}

bool UndoHistory::can_undo() const {
  return !undo_.empty() || (pending_ && !pending_->saved_parts.empty());
}

void UndoHistory::roll_back(HistoryJournal& journal) {
  if (journal.cleared_redo) redo_ = std::move(*journal.cleared_redo);
  if (journal.began_step) {
    pending_.reset();
    if (journal.previous_pushed) {
      // Evicted steps are listed oldest first, so pushing them to the front in reverse restores
      // their order. The step the call pushed is still at the back, and pop_undo takes it out
      // again along with its bytes.
      for (auto it = journal.evicted.rbegin(); it != journal.evicted.rend(); ++it) {
        undo_bytes_ += it->byte_size();
        undo_.push_front(std::move(*it));
      }
      pending_ = pop_undo();
    } else {
      pending_ = std::move(journal.previous_pending);
    }
  } else if (pending_) {
    // Parts are only ever appended to a pending step, so cutting the list to its earlier length
    // drops exactly those saved by the failed call.
    pending_->saved_parts.resize(journal.pending_saved_count);
    pending_->selection_after = std::move(journal.pending_selection_after);
  }
  journal = HistoryJournal{};
}

}  // namespace docx

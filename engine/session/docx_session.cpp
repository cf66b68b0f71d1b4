/*
 * Opens a session and steps its history, with the blank page and the sample first built as bytes
 * so that they pass the same limits and essential-parts check as bytes handed in.
 */
#include "session/docx_session.h"

#include "model/essential_parts.h"
#include "session/sample_documents.h"

namespace docx {

PackageLimits session_package_limits() { return PackageLimits{}; }

// model_ reads the member package_, since the parameter is already moved from; package_ must
// therefore stay declared before model_.
DocxSession::DocxSession(Package package)
    : package_(std::move(package)), model_(load_style_sheet(package_)) {}

Result<std::unique_ptr<DocxSession>> DocxSession::open(std::span<const std::uint8_t> bytes) {
  auto package = open_package(bytes, session_package_limits());
  if (!package) return package.take_error();
  if (Status readable = check_essential_parts(*package); !readable) return readable.take_error();
  return std::unique_ptr<DocxSession>(new DocxSession(std::move(package).value()));
}

Result<std::unique_ptr<DocxSession>> DocxSession::open_blank(std::optional<std::string_view> size_name) {
  auto bytes = build_blank_docx(size_name);
  if (!bytes) return bytes.take_error();
  return open(*bytes);
}

Result<std::unique_ptr<DocxSession>> DocxSession::open_sample() {
  auto bytes = build_sample_docx();
  if (!bytes) return bytes.take_error();
  return open(*bytes);
}

std::string DocxSession::after_history_step(HistoryOutcome outcome) {
  // The step may have put other style inputs back, and the model would go on using the old sheet.
  if (outcome.style_inputs_changed) model_.reload_styles(package_);
  return outcome.result.to_json();
}

std::string DocxSession::undo() { return after_history_step(package_.undo()); }
std::string DocxSession::redo() { return after_history_step(package_.redo()); }

}  // namespace docx

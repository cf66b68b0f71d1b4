#pragma once
// An open .docx: every part held uncompressed in memory under its name, the container's
// part order, the undo history, and the state derived from parts at open time.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/text_diff.h"
#include "package/undo_history.h"
#include "result.h"

namespace docx {

struct PackageLimits {
  std::uint64_t max_part_bytes = 268'435'456;  // 256 MiB
  std::uint64_t max_total_bytes = 536'870'912;  // 512 MiB
  std::uint32_t max_parts = 10'000;
};

enum class MediaKind : std::uint32_t { png = 0, jpeg = 1, gif = 2 };

struct BackgroundPicture {
  std::string extension = "png";
  PartBytes bytes;  // null until a background picture is set
};

inline constexpr std::string_view kDocumentPart = "word/document.xml";
inline constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
inline constexpr std::string_view kDocumentRelsPart = "word/_rels/document.xml.rels";
inline constexpr std::string_view kStylesPart = "word/styles.xml";
inline constexpr std::string_view kNumberingPart = "word/numbering.xml";
inline constexpr std::string_view kBackgroundPicturePrefix = "word/media/background.";
// The empty relationships document started from when a package has none (155 bytes).
inline constexpr std::string_view kEmptyRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>";
inline constexpr std::string_view kImageRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

class Package;

// One editing call. While it lives, every change to parts and history is journalled;
// unless succeed() is called, its destructor puts the package back exactly as it was
// (parts, part order, history, background), so a failing call changes nothing.
class EditCall {
 public:
  EditCall(const EditCall&) = delete;
  EditCall& operator=(const EditCall&) = delete;
  ~EditCall();
  void succeed();

 private:
  friend class Package;
  EditCall(Package* package, bool owns_journal);
  Package* package_;
  bool owns_journal_;
};

struct HistoryOutcome {
  UndoResult result;
  std::vector<std::string> restored_parts;
  // Styles must be re-read: the styles, numbering or a theme part came back.
  bool style_inputs_changed = false;
};

class Package {
 public:
  static Result<Package> open(std::span<const std::uint8_t> container, const PackageLimits& limits);

  Package(Package&&) = default;
  Package& operator=(Package&&) = default;

  const std::string& format_name() const { return format_name_; }
  std::uint64_t container_size() const { return container_size_; }
  const std::vector<std::string>& part_order() const { return part_order_; }
  std::vector<std::string> part_names() const;
  bool has_part(std::string_view name) const;
  // The part's bytes, or null when it does not exist.
  const Bytes* part_bytes(std::string_view name) const;
  // The same bytes, shared: they stay as they are while the holder keeps them.
  PartBytes part_shared(std::string_view name) const;
  // The part as strict UTF-8, or the Spanish message for a missing or undecodable part.
  Result<std::string_view> part_text(std::string_view name) const;
  // Nothing for a missing or non-UTF-8 part.
  std::optional<std::string_view> part_text_lenient(std::string_view name) const;
  // How the part's text differs from `earlier`, bytes it held before, when every write since
  // then is known (at least the bytes that changed; the whole text when nothing is known).
  std::optional<TextDiff> part_change_since(std::string_view name, const PartBytes& earlier) const;
  // The first theme part ("word/theme/….xml"), when there is one.
  std::optional<std::string> theme_part_name() const;
  // The main document part, found through the package's officeDocument relationship
  // (normally "word/document.xml"), its relationships part, and the styles and numbering
  // parts it relates to (the usual names when it names none).
  const std::string& document_part() const { return document_part_; }
  const std::string& document_relationships_part() const { return document_relationships_part_; }
  const std::string& styles_part() const { return styles_part_; }
  const std::string& numbering_part() const { return numbering_part_; }

  // The single write path: raises the revisions, saves the old bytes into the pending undo
  // step, then stores the bytes. Fails when the part or the whole package would pass the
  // limits the package was opened with.
  Status set_part(std::string_view name, Bytes bytes);
  Status set_part(std::string_view name, std::string_view text);
  void register_part_name(std::string_view name);
  // Adds word/media/imageN.ext with its content type and relationship; gives the new Id.
  Result<std::string> add_media_part(Bytes bytes, MediaKind kind);
  Result<Bytes> export_bytes() const;

  std::uint64_t edit_revision() const { return edit_revision_; }
  std::uint64_t aux_revision() const { return aux_revision_; }
  // For derived state that changes without a part write (the style sheet after a reload).
  void raise_edit_revision() { ++edit_revision_; }
  std::uint64_t total_bytes() const { return total_bytes_; }
  const PackageLimits& limits() const { return limits_; }

  const std::string& background_color() const { return background_color_; }
  void set_background_color(std::string color) { background_color_ = std::move(color); }
  const BackgroundPicture& background_picture() const { return background_picture_; }
  void set_background_picture(BackgroundPicture picture) { background_picture_ = std::move(picture); }

  // Undo history. Editing calls use begin_edit, which begins (or, merging, joins) the step.
  [[nodiscard]] EditCall begin_edit(std::optional<std::string> selection, bool merge = false);
  void begin_undo_step(std::optional<std::string> selection);
  void commit_undo_step();
  void set_step_selection_after(std::string selection);
  HistoryOutcome undo();
  HistoryOutcome redo();
  bool can_undo() const { return history_.can_undo(); }
  bool can_redo() const { return history_.can_redo(); }
  const UndoHistory& history() const { return history_; }

 private:
  friend class EditCall;
  struct Journal {
    HistoryJournal history;
    std::vector<SavedPart> parts;  // first change of each part in the call
    std::size_t part_order_size = 0;
    std::string background_color;
    BackgroundPicture background_picture;
  };

  Package() = default;
  void store(const std::string& name, PartBytes bytes);
  bool checked_as_text(std::string_view name, const PartBytes& bytes) const;
  HistoryOutcome apply_history_step(UndoStep step, bool undoing);
  void derive_after_restore(const std::vector<std::string>& restored);
  void roll_back_call();
  HistoryJournal* history_journal() { return journal_ ? &journal_->history : nullptr; }

  void find_main_parts();
  bool is_style_input(std::string_view name) const;

  std::map<std::string, PartBytes, std::less<>> parts_;
  // Parts already found to be UTF-8, as long as those bytes are the part's.
  mutable std::map<std::string, std::weak_ptr<const Bytes>, std::less<>> checked_text_;
  // The last writes of each text part, oldest first: the bytes each replaced and what it
  // changed. A part restored by undo or a failed call starts over.
  struct PartWrite {
    std::weak_ptr<const Bytes> from;
    TextDiff change;
  };
  std::map<std::string, std::vector<PartWrite>, std::less<>> writes_;
  std::vector<std::string> part_order_;
  std::string document_part_{kDocumentPart};
  std::string document_relationships_part_{kDocumentRelsPart};
  std::string styles_part_{kStylesPart};
  std::string numbering_part_{kNumberingPart};
  std::string format_name_ = "DOCX";
  std::uint64_t container_size_ = 0;
  PackageLimits limits_;
  std::uint64_t total_bytes_ = 0;
  std::uint64_t edit_revision_ = 0;
  std::uint64_t aux_revision_ = 0;
  std::string background_color_ = "FFFFFF";
  BackgroundPicture background_picture_;
  UndoHistory history_;
  std::unique_ptr<Journal> journal_;
};

inline Result<Package> open_package(std::span<const std::uint8_t> container, const PackageLimits& limits) {
  return Package::open(container, limits);
}

// The page background colour of a document part: the color of its first background element.
std::string read_background_color(std::string_view document_xml);

}  // namespace docx

/*
 * Holds an opened .docx as a map from part name to shared, immutable bytes, and builds editing,
 * undo and export on it. Opening unpacks the ZIP under the size limits, then follows relationships
 * to find the main document, styles and numbering parts. Edits go through set_part, which checks
 * the limits, saves the old bytes for undo and for the running call's journal, and passes the new
 * bytes to store. Undo, redo and rollback call store directly, so they raise the revisions
 * themselves. Bytes that passed the UTF-8 check are remembered by pointer, so a later write is
 * checked just around its difference.
 */
#include "package/package.h"

#include <algorithm>
#include <cctype>

#include "package/part_names.h"
#include "package/text_encoding.h"
#include "package/xml.h"
#include "package/zip_reader.h"
#include "package/zip_writer.h"

namespace docx {
namespace {

// Turns byte limits into the MB figures of the messages. The division rounds down, so a limit of
// 2000 bytes is reported as 0 MB.
constexpr std::uint64_t kMiB = 1'048'576;

// Writes remembered per part: more than the editor's keys between two layouts.
constexpr std::size_t kMaxPartWrites = 64;

// UTF-8 continuation bytes have the top bits 10, so 0xA9 & 0xC0 gives 0x80. A position past the
// end answers false, which is what stops the widening loops in still_utf8 at the end of the text.
bool continuation_byte(std::string_view text, std::size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// Whether `after`, made from the valid UTF-8 `before` by `change`, is valid: only the bytes
// that changed, widened to whole characters, need a look.
bool still_utf8(std::string_view before, std::string_view after, const TextDiff& change) {
  // The first differing byte may lie inside a character whose lead byte is unchanged, so the start
  // moves back to that lead byte. The bytes before it are equal in both texts, which makes the
  // same offset valid in `after`.
  std::size_t from = change.same_before;
  while (from > 0 && continuation_byte(before, from)) --from;
  // The end moves forward past continuation bytes, since they may have lost their lead byte to the
  // change. Cutting 82 out of E2 82 AC, with E2 at offset 7, leaves a difference of 8 to 9 in
  // `before`; widening gives 7 to 10.
  std::size_t old_end = change.old_end(before.size());
  while (continuation_byte(before, old_end)) ++old_end;
  // The widened tail is common to both texts, so the new end moves by the same number of bytes. In
  // the example above it goes from 8 to 9, and the bytes checked are E2 AC, which is not valid.
  const std::size_t new_end = change.new_end(after.size()) + (old_end - change.old_end(before.size()));
  return !utf8_error(after.substr(from, new_end - from));
}

std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct MediaType {
  const char* extension;
  const char* content_type;
};

// The extension doubles as the file name suffix and as the lower-case key looked up in the content
// types. Any value other than jpeg and gif falls through to png.
MediaType media_type(MediaKind kind) {
  switch (kind) {
    case MediaKind::jpeg: return {"jpeg", "image/jpeg"};
    case MediaKind::gif: return {"gif", "image/gif"};
    case MediaKind::png: break;
  }
  return {"png", "image/png"};
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 0x7F become where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether the content types already give a Default for this extension (any letter case).
Result<bool> has_default_for(std::string_view content_types, std::string_view extension) {
  // `extension` must come in lower case, because just the document's own value is lowered before
  // comparing. The walk stops at the first match, so an XML error is returned only when it comes
  // before one.
  bool found = false;
  auto read = for_each_element(content_types, [&](const XmlToken& t) {
    if (local_name(t.name) != "Default") return true;
    const auto ext = attribute_value(t, "Extension");
    found = ext && lower(*ext) == extension;
    return !found;
  });
  if (!read) return read.take_error();
  return found;
}

}  // namespace

// Tells apply_history_step whether a restored part feeds the styles. The names come from
// find_main_parts, so a document with unusually named styles or numbering parts is covered too.
bool Package::is_style_input(std::string_view name) const {
  return name == styles_part_ || name == numbering_part_ || (name.starts_with("word/theme/") && name.ends_with(".xml"));
}

// The order matters: the document part has to be settled first, because its relationships part is
// derived from its name and the styles and numbering targets are resolved against it. Whatever
// cannot be read or found leaves the usual names from the class in place.
void Package::find_main_parts() {
  if (auto rels = part_text_lenient(relationships_part_for(""))) {
    if (auto target = relationship_target_of_kind(*rels, "officeDocument")) {
      std::string found = resolve_target("", *target);
      // A relationship to a part that is not there leaves the usual name to be tried.
      if (has_part(found)) document_part_ = std::move(found);
    }
  }
  document_relationships_part_ = relationships_part_for(document_part_);
  const auto rels = part_text_lenient(document_relationships_part_);
  const auto related = [&](std::string_view kind, std::string& part) {
    if (!rels) return;
    if (auto target = relationship_target_of_kind(*rels, kind)) {
      std::string found = resolve_target(document_part_, *target);
      if (has_part(found)) part = std::move(found);
    }
  };
  related("styles", styles_part_);
  related("numbering", numbering_part_);
}

// Prefixes are ignored, and a background element without a color attribute does not end the
// search, so a later one can still supply the value. Leading # signs are dropped: "#abc123" gives
// "abc123", and a value made of # alone gives an empty string.
std::string read_background_color(std::string_view document_xml) {
  std::optional<std::string> color;
  // An XML error before the element leaves the default; one after it is never reached.
  (void)for_each_element(document_xml, [&](const XmlToken& t) {
    if (local_name(t.name) == "background") color = attribute_value(t, "color");
    return !color;
  });
  if (!color) return "FFFFFF";
  const std::size_t start = color->find_first_not_of('#');
  return start == std::string::npos ? std::string() : color->substr(start);
}

// Builds the package in a local object, so a failure at any point returns a message and no
// half-read package. A document part that is not UTF-8 does not prevent opening; it leaves the
// background at FFFFFF.
Result<Package> Package::open(std::span<const std::uint8_t> container, const PackageLimits& limits) {
  if (container.size() < 4) return make_error("El archivo proporcionado está vacío o es demasiado pequeño.");
  Package pkg;
  pkg.limits_ = limits;
  auto zip = ZipReader::open(container);
  if (!zip) {
    return make_error("No se pudo leer el archivo como formato " + pkg.format_name_ + " (ZIP): " + zip.message());
  }
  const auto& entries = zip->entries();
  // The count is checked before any entry is unpacked, so an archive with too many entries costs
  // no decompression.
  if (entries.size() > limits.max_parts) {
    return make_error("El archivo tiene demasiadas partes (" + std::to_string(entries.size()) +
                      "; el máximo es " + std::to_string(limits.max_parts) + ").");
  }
  pkg.part_order_.reserve(entries.size());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto data = zip->open_entry(i);
    if (!data) return make_error("Error al leer entrada ZIP " + std::to_string(i) + ": " + data.message());
    const std::string& name = entries[i].name;
    if (name.find('\0') != std::string::npos) {
      return make_error("Nombre no válido en la entrada ZIP " + std::to_string(i) + ": contains a NUL byte");
    }
    // The comparison keeps the unsigned subtraction from wrapping. Each entry may grow to the
    // smaller of the part limit and what is left of the total: with 3 MiB per part, 5 MiB in all
    // and 4 MiB already read, the cap is 1 MiB.
    const std::uint64_t remaining = total >= limits.max_total_bytes ? 0 : limits.max_total_bytes - total;
    const std::uint64_t cap = std::min(limits.max_part_bytes, remaining);
    auto read = ZipReader::read_entry(*data, cap);
    if (read.status == ZipReadStatus::over_cap) {
      // If the room left was at least a full part, the part limit was the one that stopped the
      // read; otherwise the total was. The message names the matching limit.
      if (remaining >= limits.max_part_bytes) {
        return make_error("La parte '" + name + "' ocupa más de " +
                          std::to_string(limits.max_part_bytes / kMiB) +
                          " MB al descomprimirse; no se abre por seguridad.");
      }
      return make_error("El documento ocupa más de " + std::to_string(limits.max_total_bytes / kMiB) +
                        " MB al descomprimirse; no se abre por seguridad.");
    }
    if (read.status == ZipReadStatus::failed) return make_error("Error al extraer '" + name + "': " + read.error);
    total += read.bytes.size();
    pkg.parts_[name] = std::make_shared<const Bytes>(std::move(read.bytes));
    pkg.part_order_.push_back(name);
  }
  pkg.total_bytes_ = total;
  pkg.container_size_ = container.size();
  pkg.find_main_parts();
  // This runs after find_main_parts, so the name in the message is the document part that was
  // settled on, normally the default.
  if (!pkg.has_part(pkg.document_part_)) {
    return make_error("El archivo no es un documento DOCX válido (falta '" + pkg.document_part_ + "').");
  }
  if (auto document = pkg.part_text_lenient(pkg.document_part_)) {
    pkg.background_color_ = read_background_color(*document);
  }
  return pkg;
}

std::vector<std::string> Package::part_names() const {
  std::vector<std::string> names;
  names.reserve(parts_.size());
  for (const auto& [name, bytes] : parts_) names.push_back(name);
  return names;
}

bool Package::has_part(std::string_view name) const { return parts_.find(name) != parts_.end(); }

// The pointer belongs to the package and may dangle once the part is replaced or removed. Use
// part_shared to keep the bytes across a write.
const Bytes* Package::part_bytes(std::string_view name) const {
  const auto it = parts_.find(name);
  return it == parts_.end() ? nullptr : it->second.get();
}

PartBytes Package::part_shared(std::string_view name) const {
  const auto it = parts_.find(name);
  return it == parts_.end() ? nullptr : it->second;
}

// The first read of given bytes scans them all, and later reads skip the scan until the part holds
// other bytes. Failures are not remembered, so a bad part is scanned again on each call. The view
// points into the stored bytes, so copy what you need before writing the part.
Result<std::string_view> Package::part_text(std::string_view name) const {
  const auto it = parts_.find(name);
  if (it == parts_.end()) return make_error("No se encontró '" + std::string(name) + "' en el archivo " + format_name_ + ".");
  const PartBytes& bytes = it->second;
  if (!checked_as_text(name, bytes)) {
    if (auto bad = utf8_error(*bytes)) {
      return Error{"El archivo '" + std::string(name) + "' no contiene UTF-8 válido: " + *bad, std::string(name), {}};
    }
    checked_text_.insert_or_assign(std::string(name), std::weak_ptr<const Bytes>(bytes));
  }
  return as_text(*bytes);
}

// Compares identity, not content. An expired weak pointer locks to null, so without the null test
// a missing part would match it and count as checked. Holding a weak pointer also means a reused
// address cannot pass for the old bytes.
bool Package::checked_as_text(std::string_view name, const PartBytes& bytes) const {
  const auto checked = checked_text_.find(name);
  return checked != checked_text_.end() && bytes != nullptr && checked->second.lock() == bytes;
}

// Finds the write that replaced `earlier` and merges it with the later ones. Nothing is returned
// for a missing part, a null `earlier`, or bytes whose write has left the list.
std::optional<TextDiff> Package::part_change_since(std::string_view name, const PartBytes& earlier) const {
  const auto part = parts_.find(name);
  if (part == parts_.end() || earlier == nullptr) return std::nullopt;
  // No write since: the whole text counts as common start and nothing as common end, so the
  // changed range is empty.
  if (part->second == earlier) return TextDiff{earlier->size(), 0};
  const auto writes = writes_.find(name);
  if (writes == writes_.end()) return std::nullopt;
  const std::vector<PartWrite>& list = writes->second;
  for (std::size_t i = list.size(); i-- > 0;) {
    if (list[i].from.lock() != earlier) continue;
    // Bytes that no write since touched are the same in both.
    TextDiff change = list[i].change;
    // Taking the smaller value on both sides keeps just what every write left alone. Writes that
    // kept 9 bytes before and 11 after, then 18 and 4, combine to 9 and 4.
    for (std::size_t k = i + 1; k < list.size(); ++k) {
      change.same_before = std::min(change.same_before, list[k].change.same_before);
      change.same_after = std::min(change.same_after, list[k].change.same_after);
    }
    return change;
  }
  return std::nullopt;
}

std::optional<std::string_view> Package::part_text_lenient(std::string_view name) const {
  auto text = part_text(name);
  if (!text) return std::nullopt;
  return *text;
}

// The map is sorted by name, so "first" means lowest in byte order, not first in the container.
std::optional<std::string> Package::theme_part_name() const {
  for (const auto& [name, bytes] : parts_) {
    if (name.starts_with("word/theme/") && name.ends_with(".xml")) return name;
  }
  return std::nullopt;
}

// The one place that changes parts_ after opening, which keeps total_bytes_ equal to the sum of
// the part sizes. Null bytes remove the part, and removing an absent part changes no content.
// Limits, revisions, history and part order are left to the callers.
void Package::store(const std::string& name, PartBytes bytes) {
  // The recorded differences form a chain ending at the current bytes, and a replacement from
  // elsewhere breaks it. set_part therefore takes the list out before calling here and puts it
  // back afterwards.
  writes_.erase(name);
  auto it = parts_.find(name);
  if (it != parts_.end()) {
    total_bytes_ -= it->second->size();
    if (bytes) {
      total_bytes_ += bytes->size();
      it->second = std::move(bytes);
    } else {
      parts_.erase(it);
    }
  } else if (bytes) {
    total_bytes_ += bytes->size();
    parts_.emplace(name, std::move(bytes));
  }
}

// Both limits are tested before anything is touched, so a refused write leaves parts, revisions
// and history alone. A size equal to the limit is accepted.
Status Package::set_part(std::string_view name, Bytes bytes) {
  const auto it = parts_.find(name);
  const PartBytes current = it == parts_.end() ? nullptr : it->second;
  // total_bytes_ includes the current bytes, so subtracting them first cannot wrap. For a new part
  // nothing is subtracted.
  const std::uint64_t total_after = total_bytes_ - (current ? current->size() : 0) + bytes.size();
  if (bytes.size() > limits_.max_part_bytes) {
    return make_error("La parte '" + std::string(name) + "' ocuparía más de " +
                      std::to_string(limits_.max_part_bytes / kMiB) + " MB; no se aplica el cambio.");
  }
  if (total_after > limits_.max_total_bytes) {
    return make_error("El documento ocuparía más de " + std::to_string(limits_.max_total_bytes / kMiB) +
                      " MB; no se aplica el cambio.");
  }
  ++edit_revision_;
  if (name != document_part_) ++aux_revision_;
  const std::string key(name);
  // A null `current` records that the part did not exist, so undoing the write removes it again.
  history_.record_change(name, current, history_journal());
  // Just the first change of a part in the call is kept, because rollback needs the bytes from
  // before the call and not those between two of its writes.
  if (journal_ && std::none_of(journal_->parts.begin(), journal_->parts.end(),
                               [&](const SavedPart& p) { return p.name == name; })) {
    journal_->parts.push_back(SavedPart{key, current});
  }
  // A text part keeps what each write changed, so readers of megabyte parts look only there.
  std::optional<TextDiff> change;
  bool text = false;
  // Differences are tracked once the current bytes have been read as text. A new, binary or unread
  // part gets no difference, and the list taken out below is then dropped, so it never has a gap.
  if (checked_as_text(name, current)) {
    change = text_diff(as_text(*current), as_text(bytes));
    text = still_utf8(as_text(*current), as_text(bytes), *change);
  }
  std::vector<PartWrite> writes;
  if (auto kept = writes_.find(name); kept != writes_.end()) writes = std::move(kept->second);
  PartBytes stored = std::make_shared<const Bytes>(std::move(bytes));
  store(key, stored);
  if (change) {
    // The oldest write goes first. Bytes from before it then count as unknown to
    // part_change_since, and the caller has to take the whole text as changed.
    if (writes.size() >= kMaxPartWrites) writes.erase(writes.begin());
    // The old bytes are held weakly here, so this list does not keep up to 64 past versions of a
    // part in memory. A caller asking about earlier bytes holds them itself, which keeps the entry
    // matchable.
    writes.push_back(PartWrite{current, *change});
    writes_.insert_or_assign(key, std::move(writes));
  }
  // Marks the new bytes as checked, sparing part_text a full scan. When the change broke the UTF-8
  // they stay unmarked, and the next part_text scans them and reports the error.
  if (text) checked_text_.insert_or_assign(key, std::weak_ptr<const Bytes>(stored));
  return Ok{};
}

// The text is copied before the write starts, so it may be a view into the very part being
// replaced.
Status Package::set_part(std::string_view name, std::string_view text) {
  return set_part(name, Bytes(text.begin(), text.end()));
}

// Fixes the place of a new part in the export. A name already listed keeps its place, and the part
// need not exist yet.
void Package::register_part_name(std::string_view name) {
  if (std::find(part_order_.begin(), part_order_.end(), name) == part_order_.end()) {
    part_order_.emplace_back(name);
  }
}

// Writes three parts in turn: the picture, the content types if needed, and the document's
// relationships. An early return does not take back the writes already made; that is left to the
// enclosing EditCall.
Result<std::string> Package::add_media_part(Bytes bytes, MediaKind kind) {
  const MediaType type = media_type(kind);
  std::string part_name;
  // Numbers are counted per extension, since the full name is tested: image1.png and image1.gif
  // can stand side by side.
  for (std::uint64_t n = 1;; ++n) {
    part_name = "word/media/image" + std::to_string(n) + "." + type.extension;
    if (!has_part(part_name)) break;
  }
  if (auto ok = set_part(part_name, std::move(bytes)); !ok) return ok.take_error();

  auto content_types = part_text(kContentTypesPart);
  if (!content_types) return content_types.take_error();
  auto has_default = has_default_for(*content_types, type.extension);
  if (!has_default) {
    return Error{"No se pudo leer '" + std::string(kContentTypesPart) + "': " + has_default.message(),
                 std::string(kContentTypesPart), has_default.error().offset};
  }
  if (!*has_default) {
    const std::string element = XmlWriter()
                                    .empty("Default", {{"Extension", type.extension},
                                                       {"ContentType", type.content_type}})
                                    .take();
    auto updated = insert_before_closing_tag(*content_types, "Types", element);
    if (!updated) return updated.take_error();
    if (auto ok = set_part(kContentTypesPart, *updated); !ok) return ok.take_error();
  }

  // A relationships part that exists but cannot be read fails the call; only a missing one
  // is started afresh, so existing relationships are never dropped.
  std::string rels_text(kEmptyRelationships);
  const std::string& rels_part = document_relationships_part_;
  if (has_part(rels_part)) {
    auto rels = part_text(rels_part);
    if (!rels) return rels.take_error();
    rels_text.assign(*rels);
  }
  auto relationships = read_relationships(rels_text);
  if (!relationships) {
    return Error{"No se pudo leer '" + rels_part + "': " + relationships.message(), rels_part,
                 relationships.error().offset};
  }
  // Takes the lowest free number, independent of the picture's own. With rIdImg1 in use,
  // word/media/image1.png gets rIdImg2.
  std::string id;
  for (std::uint64_t k = 1;; ++k) {
    id = "rIdImg" + std::to_string(k);
    if (!relationships->contains(id)) break;
  }
  // Targets are written relative to the document part: word/media/image1.png seen from
  // word/document.xml becomes media/image1.png.
  const std::string target = relative_target(document_part_, part_name);
  const std::string element =
      XmlWriter().empty("Relationship", {{"Id", id}, {"Type", kImageRelationshipType}, {"Target", target}}).take();
  auto updated = insert_before_closing_tag(rels_text, "Relationships", element);
  if (!updated) return updated.take_error();
  if (auto ok = set_part(rels_part, *updated); !ok) return ok.take_error();
  return id;
}

// Writes the parts in two passes: those in part_order_ in that order, then the remaining ones
// sorted by name. Names in part_order_ that have no part are skipped, which covers names
// registered early and parts removed by undo.
Result<Bytes> Package::export_bytes() const {
  ZipWriter zip;
  auto write = [&](const std::string& name, const Bytes& bytes, const char* start_message) -> Status {
    if (auto ok = zip.start_entry(name); !ok) return make_error(start_message + name + "': " + ok.message());
    if (auto ok = zip.write_entry_data(bytes); !ok) {
      return make_error("Error al escribir contenido de '" + name + "': " + ok.message());
    }
    return Ok{};
  };
  // A sorted copy lets the second pass look names up by binary search while part_order_ keeps its
  // own order.
  std::vector<std::string_view> ordered(part_order_.begin(), part_order_.end());
  std::sort(ordered.begin(), ordered.end());
  for (const std::string& name : part_order_) {
    const Bytes* bytes = part_bytes(name);
    if (!bytes) continue;
    if (auto ok = write(name, *bytes, "Error al escribir entrada ZIP '"); !ok) return ok.take_error();
  }
  for (const auto& [name, bytes] : parts_) {
    if (std::binary_search(ordered.begin(), ordered.end(), std::string_view(name))) continue;
    if (auto ok = write(name, *bytes, "Error al escribir nueva entrada ZIP '"); !ok) return ok.take_error();
  }
  auto archive = zip.finish();
  if (!archive) return make_error("Error al generar archivo final " + format_name_ + ": " + archive.message());
  return std::move(archive).value();
}

// --- undo history and call journal ---

EditCall::EditCall(Package* package, bool owns_journal) : package_(package), owns_journal_(owns_journal) {}

// Rolls back if succeed() was not called. The raw pointer means the package must stay alive and in
// place while the call exists.
EditCall::~EditCall() {
  if (owns_journal_ && package_ && package_->journal_) package_->roll_back_call();
}

// For the outer call this drops the journal and makes the changes final. A nested call merely
// detaches, and its changes still go if the outer call fails.
void EditCall::succeed() {
  if (owns_journal_ && package_) package_->journal_.reset();
  package_ = nullptr;
}

// The journal copies the small state at once, while parts are added by set_part as they change. It
// must exist before the history step begins, because that step is journalled too. When merging
// into a pending step the given selection is not used.
EditCall Package::begin_edit(std::optional<std::string> selection, bool merge) {
  if (journal_) return EditCall(this, false);  // nested: the outer call owns the journal
  journal_ = std::make_unique<Journal>();
  journal_->part_order_size = part_order_.size();
  journal_->background_color = background_color_;
  journal_->background_picture = background_picture_;
  if (merge && history_.has_pending()) {
    history_.join_pending(journal_->history);
  } else {
    history_.begin_step(std::move(selection), &journal_->history);
  }
  return EditCall(this, true);
}

// Moving the journal out first leaves journal_ null, so the next begin_edit starts a fresh one.
// Parts the call created were saved as null, and store removes them.
void Package::roll_back_call() {
  std::unique_ptr<Journal> journal = std::move(journal_);
  for (auto it = journal->parts.rbegin(); it != journal->parts.rend(); ++it) store(it->name, it->bytes);
  // Names are only appended during a call, so cutting the list back to its old length restores it.
  part_order_.resize(journal->part_order_size);
  background_color_ = std::move(journal->background_color);
  background_picture_ = std::move(journal->background_picture);
  history_.roll_back(journal->history);
  // The contents are back, but caches may hold what the failed call produced.
  if (!journal->parts.empty()) {
    ++edit_revision_;
    ++aux_revision_;
  }
}

void Package::begin_undo_step(std::optional<std::string> selection) {
  history_.begin_step(std::move(selection), history_journal());
}

void Package::commit_undo_step() { history_.commit_step(history_journal()); }

void Package::set_step_selection_after(std::string selection) {
  history_.set_step_selection_after(std::move(selection));
}

// Swaps bytes both ways. If a step holds version 1 and the part is at version 2, undoing stores
// version 1 and puts version 2 on the redo side, and redo does the reverse. Pointers move, not
// contents. The size limits are not tested again here.
HistoryOutcome Package::apply_history_step(UndoStep step, bool undoing) {
  HistoryOutcome outcome;
  std::vector<SavedPart> inverse;
  inverse.reserve(step.saved_parts.size());
  for (SavedPart& saved : step.saved_parts) {
    const auto it = parts_.find(saved.name);
    inverse.push_back(SavedPart{saved.name, it == parts_.end() ? nullptr : it->second});
    store(saved.name, std::move(saved.bytes));
    outcome.restored_parts.push_back(saved.name);
  }
  UndoStep reverse{std::move(inverse), std::move(step.selection_before), std::move(step.selection_after)};
  outcome.result.done = true;
  outcome.result.selection = undoing ? reverse.selection_before : reverse.selection_after;
  if (undoing) {
    history_.push_redo(std::move(reverse));
  } else {
    history_.push_undo_unchecked(std::move(reverse));
  }
  ++edit_revision_;
  ++aux_revision_;
  // Must follow the stores, since it reads the restored parts.
  derive_after_restore(outcome.restored_parts);
  outcome.style_inputs_changed =
      std::any_of(outcome.restored_parts.begin(), outcome.restored_parts.end(),
                  [&](const std::string& name) { return is_style_input(name); });
  return outcome;
}

// Background colour and picture are copies of what the parts say, so they are worked out again for
// the parts that came back.
void Package::derive_after_restore(const std::vector<std::string>& restored) {
  for (const std::string& name : restored) {
    if (name == document_part_) {
      const auto document = part_text_lenient(document_part_);
      background_color_ = document ? read_background_color(*document) : "FFFFFF";
    } else if (name.starts_with(kBackgroundPicturePrefix)) {
      const auto it = parts_.find(name);
      if (it != parts_.end()) {
        // A removed picture part resets the state just when it is the current one. Undoing a
        // change from background.png to background.jpeg restores one and removes the other, and
        // this test gives png in either order.
        background_picture_ = BackgroundPicture{name.substr(kBackgroundPicturePrefix.size()), it->second};
      } else if (background_picture_.bytes &&
                 background_picture_.extension == name.substr(kBackgroundPicturePrefix.size())) {
        background_picture_ = BackgroundPicture{};
      }
    }
  }
}

// The pending step is committed first, so that edits still being collected can be undone. With
// nothing to undo, the outcome is empty and the revisions stay as they are.
HistoryOutcome Package::undo() {
  history_.commit_step();
  auto step = history_.pop_undo();
  if (!step) return {};
  return apply_history_step(std::move(*step), true);
}

HistoryOutcome Package::redo() {
  history_.commit_step();
  auto step = history_.pop_redo();
  if (!step) return {};
  return apply_history_step(std::move(*step), false);
}

}  // namespace docx

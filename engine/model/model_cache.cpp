/*
 * Keeps the last document model and document information, and reads them again only when what they
 * depend on has changed. A new model is made by patching the previous one from a text diff when
 * that works, and by a full read otherwise. Each patch is logged as a step, which lets
 * change_since tell a caller what changed between two generations. The information is guarded by a
 * fingerprint of the few pieces of the main text it depends on, and that fingerprint is itself
 * carried over edits that miss them. Reloading the styles drops both results.
 */
#include "model/model_cache.h"

#include <algorithm>
#include <array>

#include "model/section_text.h"
#include "package/text_diff.h"

namespace docx {
namespace {

// Partial reads remembered for change_since: enough for the editor's keys between frames.
constexpr std::size_t kMaxSteps = 64;

constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

void mix(std::uint64_t& hash, std::string_view bytes) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  hash ^= 0xFF;  // separator, so "ab"+"c" differs from "a"+"bc"
  hash *= kFnvPrime;
}

// Finds a non-empty pattern by skipping on the last byte of each window (Horspool): the
// first letters of the patterns here are common in markup, so a search led by them would
// stop at nearly every tag.
class PatternSearch {
 public:
  // Each byte maps to its distance from the end of the pattern, the last byte itself left out so
  // that a skip is never zero. For r:id=" of six bytes, r gives 5, the equals sign 1, and a byte
  // not in the pattern 6. Only a view is kept, so the pattern's text must outlive the search.
  explicit PatternSearch(std::string_view pattern) : pattern_(pattern) {
    skip_.fill(pattern.size());
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) skip_[static_cast<unsigned char>(pattern[i])] = pattern.size() - 1 - i;
  }
  // The first occurrence at or after `from`, or npos.
  std::size_t find(std::string_view text, std::size_t from) const {
    const std::size_t size = pattern_.size();
    const auto last = static_cast<unsigned char>(pattern_.back());
    for (; from + size <= text.size(); from += skip_[static_cast<unsigned char>(text[from + size - 1])]) {
      if (static_cast<unsigned char>(text[from + size - 1]) == last && text.substr(from, size) == pattern_) return from;
    }
    return std::string_view::npos;
  }

 private:
  std::string_view pattern_;
  std::array<std::size_t, 256> skip_{};
};

// Each attribute value written as NAME="…" in the text.
void mix_attribute_values(std::uint64_t& hash, std::string_view text, std::string_view attribute) {
  const std::string open = std::string(attribute) + "=\"";
  const PatternSearch search(open);
  for (std::size_t at = search.find(text, 0); at != std::string_view::npos; at = search.find(text, at + 1)) {
    const std::size_t start = at + open.size();
    const std::size_t end = text.find('"', start);
    // A value without a closing quote ends the scan, as no later value could be closed either.
    if (end == std::string_view::npos) break;
    mix(hash, text.substr(start, end - start));
  }
}

// The session's background colour and picture, which the document information also shows.
std::uint64_t background_fingerprint(const Package& package) {
  std::uint64_t hash = kFnvOffset;
  mix(hash, package.background_color());
  const BackgroundPicture& picture = package.background_picture();
  mix(hash, picture.extension);
  mix(hash, std::to_string(reinterpret_cast<std::uintptr_t>(picture.bytes.get())));
  return hash;
}

std::uint64_t combined(std::uint64_t background, std::uint64_t text) {
  std::uint64_t hash = background;
  mix(hash, std::string_view(reinterpret_cast<const char*>(&text), sizeof text));
  return hash;
}

// Whether an edit between the two texts can have changed what the fingerprint hashes: it
// touches a hashed element, or the markup it touches names one or one of the attributes.
bool touches_fingerprint(std::string_view before, std::string_view after, const TextDiff& diff,
                         const std::vector<TextSpan>& hashed) {
  // Whole tags around the change (no '<' can stand inside one).
  const std::size_t from = std::min({before.rfind('<', diff.same_before), diff.same_before});
  const std::size_t old_end = diff.old_end(before.size()), new_end = diff.new_end(after.size());
  // A tag that is never closed reaches to the end of the text.
  const auto tag_end = [](std::string_view text, std::size_t at) {
    const std::size_t close = text.find('>', at);
    return close == std::string_view::npos ? text.size() : close + 1;
  };
  const std::size_t start = from == std::string_view::npos ? 0 : from;
  // The spans are positions in the earlier text, so they are compared with the old end of the
  // change. Ranges that merely meet at an edge do not overlap.
  for (const TextSpan& span : hashed) {
    if (span.begin < old_end && span.end > start) return true;
  }
  // Both texts are searched, as removed markup shows only in the old one and added markup only in
  // the new. The same start fits both because they agree up to the change. A name found in plain
  // text also counts, at the cost of one full hash.
  for (const std::string_view window : {before.substr(start, tag_end(before, old_end) - start),
                                        after.substr(start, tag_end(after, new_end) - start)}) {
    for (const std::string_view name : {"sectPr", "w:background", "r:embed", "r:id"}) {
      if (window.find(name) != std::string_view::npos) return true;
    }
  }
  return false;
}

// How the document part's text differs from `earlier`: as its writes tell, else compared.
TextDiff part_diff(const Package& package, const PartBytes& earlier, std::string_view text) {
  // Asking the package first saves comparing the two texts in full.
  if (auto known = package.part_change_since(package.document_part(), earlier)) return *known;
  return text_diff(std::string_view(reinterpret_cast<const char*>(earlier->data()), earlier->size()), text);
}

}  // namespace

// Only sections and backgrounds are recorded as spans. The attribute values are hashed without
// one, which is why touches_fingerprint also looks for their names. The order of the four passes
// is part of the hash.
TextFingerprint document_text_fingerprint(std::string_view text) {
  TextFingerprint out;
  std::uint64_t hash = kFnvOffset;
  for (const TextSpan& span : section_property_spans(text)) {
    mix(hash, text.substr(span.begin, span.end - span.begin));
    out.hashed.push_back(span);
  }
  for (const TextSpan& span : element_spans(text, "w:background")) {
    mix(hash, text.substr(span.begin, span.end - span.begin));
    out.hashed.push_back(span);
  }
  mix_attribute_values(hash, text, "r:embed");
  mix_attribute_values(hash, text, "r:id");
  out.hash = hash;
  return out;
}

// Hashes the whole text on every call and keeps nothing. ModelCache::info_fingerprint must combine
// the same pieces in the same way, with 0 for a text that cannot be read, to reach equal values.
std::uint64_t document_info_fingerprint(const Package& package) {
  const auto text = package.part_text_lenient(package.document_part());
  return combined(background_fingerprint(package), text ? document_text_fingerprint(*text).hash : 0);
}

std::uint64_t ModelCache::info_fingerprint(const Package& package) {
  PartBytes bytes = package.part_shared(package.document_part());
  const auto text = package.part_text_lenient(package.document_part());
  if (!text) {
    // With the old bytes gone, the next readable text is hashed in full instead of being compared
    // with a stale one.
    text_bytes_.reset();
    return combined(background_fingerprint(package), 0);
  }
  if (bytes != text_bytes_) {
    const std::string_view before =
        text_bytes_ ? std::string_view(reinterpret_cast<const char*>(text_bytes_->data()), text_bytes_->size())
                    : std::string_view();
    const TextDiff diff = text_bytes_ ? part_diff(package, text_bytes_, *text) : TextDiff{};
    if (text_bytes_ && !touches_fingerprint(before, *text, diff, text_print_.hashed)) {
      // Same hash; the hashed elements after the change moved with it.
      const auto shift = static_cast<std::int64_t>(text->size()) - static_cast<std::int64_t>(before.size());
      // An untouched span lies wholly before or wholly after the change. If 12 bytes are inserted
      // at 500, a span [900, 960) becomes [912, 972) and one at [100, 160) stays. The sum is
      // signed because a deletion makes the shift negative.
      for (TextSpan& span : text_print_.hashed) {
        if (span.begin < diff.same_before) continue;
        span.begin = static_cast<std::size_t>(static_cast<std::int64_t>(span.begin) + shift);
        span.end = static_cast<std::size_t>(static_cast<std::int64_t>(span.end) + shift);
      }
    } else {
      text_print_ = document_text_fingerprint(*text);
    }
    // Replaced only now, since the view of the earlier text above points into the old bytes.
    text_bytes_ = std::move(bytes);
  }
  return combined(background_fingerprint(package), text_print_.hash);
}

// The style sheet feeds both the model and the information, so both are dropped, and the steps go
// too because they lead to a model that no longer exists. The text fingerprint may stay, as it
// depends on the document part alone.
void ModelCache::reload_styles(Package& package) {
  sheet_ = load_style_sheet(package);
  ++style_generation_;
  package.raise_edit_revision();
  model_.reset();
  model_bytes_.reset();
  steps_.clear();
  info_.reset();
}

// Tries three ways in order: the kept model if neither revision nor styles moved, a patch of it if
// only the text changed, and a full read. The first two need the style generation the model was
// read with.
Result<std::shared_ptr<const DocumentModel>> ModelCache::read_document(const Package& package) {
  if (model_ && model_revision_ == package.edit_revision() && model_style_generation_ == style_generation_) {
    return std::shared_ptr<const DocumentModel>(model_);
  }
  PartBytes bytes = package.part_shared(package.document_part());
  if (model_ && model_bytes_ && bytes && model_style_generation_ == style_generation_) {
    auto text = package.part_text(package.document_part());
    if (!text) return text.take_error();
    const std::string_view before(reinterpret_cast<const char*>(model_bytes_->data()), model_bytes_->size());
    const TextDiff diff = part_diff(package, model_bytes_, *text);
    // A model someone still holds stays as it is; the cache goes on with a copy.
    std::shared_ptr<DocumentModel> target =
        model_.use_count() == 1 ? model_ : std::make_shared<DocumentModel>(copy_document_model(*model_));
    // Taken before the update, which changes the element list in place.
    const std::size_t from_count = target->elements.size();
    ElementChange change;
    // When the update declines, control falls through to the full read below, which replaces the
    // model.
    if (update_document_model(*target, before, *text, diff, package.document_part(), sheet_, change)) {
      // Dropping the oldest step means a caller still at that generation gets nothing from
      // change_since and has to start afresh.
      if (steps_.size() >= kMaxSteps) steps_.erase(steps_.begin());
      // Stored with the generation before the increment, so a step marked 4 leads from 4 to 5 and
      // neighbouring steps join up.
      steps_.push_back(Step{generation_, change, from_count, target->elements.size()});
      model_ = std::move(target);
      model_bytes_ = std::move(bytes);
      model_revision_ = package.edit_revision();
      ++generation_;
      return std::shared_ptr<const DocumentModel>(model_);
    }
  }
  auto model = read_document_model(package, sheet_);
  if (!model) return model.take_error();
  model_ = std::make_shared<DocumentModel>(std::move(*model));
  model_bytes_ = std::move(bytes);
  model_revision_ = package.edit_revision();
  model_style_generation_ = style_generation_;
  ++generation_;
  // A full read does not tell which elements survived, so no step may lead across it.
  steps_.clear();
  return std::shared_ptr<const DocumentModel>(model_);
}

// With steps 3 to 4 and 4 to 5 logged, asking since 3 merges both, since 4 returns the last alone,
// and since 2 gives nothing, which means the caller must treat the whole model as new.
std::optional<ElementChange> ModelCache::change_since(std::uint64_t since) const {
  if (!model_) return std::nullopt;
  const std::size_t count = model_->elements.size();
  // An empty range at the end of the list: all elements are unchanged.
  if (since == generation_) return ElementChange{count, count, count};
  const auto first = std::find_if(steps_.begin(), steps_.end(), [&](const Step& step) { return step.from == since; });
  if (first == steps_.end()) return std::nullopt;
  ElementChange change = first->change;
  for (auto step = first + 1; step != steps_.end(); ++step) {
    // Merging needs the counts at both ends of the chain: the one before the first step, and the
    // one after the step being added.
    change = combine(change, step->change, first->from_count, step->to_count);
  }
  return change;
}

// An edit to plain body text leaves the fingerprint as it was, so the kept information is returned
// without reading the document again. Auxiliary parts and styles are not in the fingerprint and
// are compared by their own counters.
Result<std::shared_ptr<const DocumentInfo>> ModelCache::read_document_info(const Package& package) {
  const std::uint64_t fingerprint = info_fingerprint(package);
  if (info_ && info_aux_revision_ == package.aux_revision() && info_fingerprint_ == fingerprint &&
      info_style_generation_ == style_generation_) {
    return info_;
  }
  auto info = read_document_info_uncached(package, sheet_);
  // On failure the earlier information and its keys stay as they were, so the next call tries
  // again.
  if (!info) return info.take_error();
  info_ = std::make_shared<const DocumentInfo>(std::move(*info));
  ++info_generation_;
  info_aux_revision_ = package.aux_revision();
  info_fingerprint_ = fingerprint;
  info_style_generation_ = style_generation_;
  return info_;
}

}  // namespace docx

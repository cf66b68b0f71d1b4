#include "model/model_cache.h"

#include <array>

#include "model/section_text.h"

namespace docx {
namespace {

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
    if (end == std::string_view::npos) break;
    mix(hash, text.substr(start, end - start));
  }
}

}  // namespace

std::uint64_t document_info_fingerprint(const Package& package) {
  std::uint64_t hash = kFnvOffset;
  mix(hash, package.background_color());
  const BackgroundPicture& picture = package.background_picture();
  mix(hash, picture.extension);
  mix(hash, std::to_string(reinterpret_cast<std::uintptr_t>(picture.bytes.get())));
  const auto text = package.part_text_lenient(package.document_part());
  if (!text) return hash;
  for (const TextSpan& span : section_property_spans(*text)) mix(hash, text->substr(span.begin, span.end - span.begin));
  for (const TextSpan& span : element_spans(*text, "w:background")) {
    mix(hash, text->substr(span.begin, span.end - span.begin));
  }
  mix_attribute_values(hash, *text, "r:embed");
  mix_attribute_values(hash, *text, "r:id");
  return hash;
}

void ModelCache::reload_styles(Package& package) {
  sheet_ = load_style_sheet(package);
  ++style_generation_;
  package.raise_edit_revision();
  model_.reset();
  info_.reset();
}

Result<std::shared_ptr<const DocumentModel>> ModelCache::read_document(const Package& package) {
  if (model_ && model_revision_ == package.edit_revision() && model_style_generation_ == style_generation_) {
    return model_;
  }
  auto model = read_document_model(package, sheet_);
  if (!model) return model.take_error();
  model_ = std::make_shared<const DocumentModel>(std::move(*model));
  model_revision_ = package.edit_revision();
  model_style_generation_ = style_generation_;
  return model_;
}

Result<std::shared_ptr<const DocumentInfo>> ModelCache::read_document_info(const Package& package) {
  const std::uint64_t fingerprint = document_info_fingerprint(package);
  if (info_ && info_aux_revision_ == package.aux_revision() && info_fingerprint_ == fingerprint &&
      info_style_generation_ == style_generation_) {
    return info_;
  }
  auto info = read_document_info_uncached(package, sheet_);
  if (!info) return info.take_error();
  info_ = std::make_shared<const DocumentInfo>(std::move(*info));
  info_aux_revision_ = package.aux_revision();
  info_fingerprint_ = fingerprint;
  info_style_generation_ = style_generation_;
  return info_;
}

}  // namespace docx

/*
 * Resolves a picture's relationship id within its part to a data URL, and shares one copy of that
 * text through a cache. PackagePictureSource reads a part's relationships on first use and keeps
 * them for its own lifetime, so a later change to them shows only in a new source. It holds
 * PictureUrlCache by reference, so the cache must outlive it; an entry there is replaced once the
 * bytes behind it are seen to differ.
 */
#include "layout/package_pictures.h"

#include "layout/siphash.h"
#include "package/part_names.h"
#include "package/xml.h"

namespace docx::layout {
namespace {

// A cheap check that bytes at the same address are still the same picture: the start, the
// middle and the end.
std::uint64_t sample_of(std::string_view bytes) {
  // With 300 bytes the pieces are 0-127, 150-277 and 172-299. Up to 128 bytes the first piece is
  // already the whole input, and empty input gives three empty pieces.
  const std::size_t n = std::min<std::size_t>(bytes.size(), 128);
  std::string sample(bytes.substr(0, n));
  sample += bytes.substr(bytes.size() / 2, std::min(n, bytes.size() - bytes.size() / 2));
  sample += bytes.substr(bytes.size() - n);
  return siphash13(sample);
}

}  // namespace

std::shared_ptr<const std::string> PictureUrlCache::get(const Package& package, std::string_view source_part,
                                                        std::string_view target) {
  const std::string part = part_for_target(package, source_part, target);
  const Bytes* bytes = package.part_bytes(part);
  if (bytes == nullptr) return nullptr;
  const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const std::uint64_t sample = sample_of(view);
  auto it = entries_.find(part);
  if (it != entries_.end() && it->second.identity == bytes && it->second.size == bytes->size() && it->second.sample == sample)
    return it->second.url;
  std::optional<std::string> url = part_data_url(package, source_part, target);
  if (!url) return nullptr;
  Entry entry{bytes, bytes->size(), sample, std::make_shared<const std::string>(std::move(*url))};
  // Taken before entry is moved into the map, which leaves its own pointer empty.
  auto shared = entry.url;
  entries_.insert_or_assign(part, std::move(entry));
  return shared;
}

std::shared_ptr<const std::string> PictureUrlCache::keep(const std::string& key, const std::string& url) {
  const std::uint64_t sample = sample_of(url);
  auto it = entries_.find(key);
  // There is no buffer address to compare here, so the full text decides after the cheap checks.
  if (it != entries_.end() && it->second.size == url.size() && it->second.sample == sample && *it->second.url == url)
    return it->second.url;
  Entry entry{nullptr, url.size(), sample, std::make_shared<const std::string>(url)};
  auto shared = entry.url;
  entries_.insert_or_assign(key, std::move(entry));
  return shared;
}

std::shared_ptr<const std::string> PackagePictureSource::data_url(std::string_view part_name, std::string_view rel_id) {
  auto rels = relationships_.find(part_name);
  if (rels == relationships_.end()) {
    std::map<std::string, std::string> targets;
    if (auto text = package_.part_text_lenient(relationships_part_for(part_name))) {
      if (auto read = read_relationships(*text); read.ok()) targets = std::move(read.value());
    }
    // A missing or unreadable relationships part is stored as an empty map, so later lookups for
    // it return null without reading again.
    rels = relationships_.emplace(std::string(part_name), std::move(targets)).first;
  }
  auto target = rels->second.find(std::string(rel_id));
  if (target == rels->second.end()) return nullptr;
  return cache_.get(package_, part_name, target->second);
}

std::shared_ptr<const std::string> PackagePictureSource::background_image() {
  if (!info_.background_image) return nullptr;
  return cache_.keep("#background", *info_.background_image);
}

}  // namespace docx::layout

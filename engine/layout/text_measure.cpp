/*
 * Turns a text in a given style into a pixel width. Measure::width first looks in a small table of
 * recent widths, then in the shared cache, then asks the host, and falls back on the per-character
 * estimate when the host gives nothing usable. It keeps the key prefix and serial number of the
 * current style, so a word that repeats in that style is answered without building a cache key.
 * What lookup gets from the host or the estimate is stored in the cache under the full key. When
 * the cache's clear count changes, the remembered styles are dropped and the old slots stop
 * matching.
 */
#include "layout/text_measure.h"

#include <algorithm>
#include <cmath>

#include "layout/code_points.h"
#include "layout/number_text.h"

namespace docx::layout {

// The pointer leads into the map itself. It survives later stores, even those that rehash, but not
// clear().
const double* WidthCache::find(const std::string& key) const {
  auto it = widths_.find(key);
  return it == widths_.end() ? nullptr : &it->second;
}

void WidthCache::store(std::string key, double width) { widths_.insert_or_assign(std::move(key), width); }

namespace {

// The key up to the text: "family|size|boldItalic[kern]|".
void append_style_key(std::string& key, std::string_view family, std::string_view size_text, bool bold, bool italic,
                      bool kerning) {
  key.append(family).append("|").append(size_text).append("|");
  key.append(bold ? "true" : "false").append(italic ? "true" : "false");
  if (kerning) key.append("kern");
  key.append("|");
}

}  // namespace

std::string width_cache_key(std::string_view text, std::string_view family, double size_px, bool bold, bool italic,
                            bool kerning) {
  std::string key;
  key.reserve(family.size() + text.size() + 36);
  append_style_key(key, family, shortest_number(size_px), bold, italic, kerning);
  key.append(text);
  return key;
}

namespace {
double char_factor(char32_t c) {
  switch (c) {
    case ',': case '.': case '!': case '\'': case ':': case ';': case 'i': case 'j': case 'l': case '|':
      return 0.28;
    case 'f': case 'r': case 't': case 'I':
      return 0.35;
    case 'm': case 'w': case 'M': case 'W':
      return 0.85;
    case ' ':
      return 0.3;
    default:
      // I, M and W were taken by the cases above, so 0.65 is left for the other ASCII capitals.
      // Digits, the remaining small letters and everything outside ASCII get 0.54.
      return c >= 'A' && c <= 'Z' ? 0.65 : 0.54;
  }
}
}  // namespace

double estimate_width(std::string_view text, double size_px, bool bold) {
  double total = 0.0;
  // The loop has no step of its own: next_code_point moves pos past the character it reads.
  for (std::size_t pos = 0; pos < text.size();) total += size_px * char_factor(next_code_point(text, pos));
  return bold ? total * 1.05 : total;
}

double Measure::width(std::string_view text, std::string_view family, double size_px, bool bold, bool italic,
                      bool kerning) {
  if (cache_.clears() != cache_clears_) {
    // Emptied since the last text: forget the styles, and with their serials every slot.
    cache_clears_ = cache_.clears();
    // style_serial_counter_ is not reset along with the styles. A style entered again gets a
    // number no slot has seen, so the old slots need no wiping.
    styles_.clear();
    next_evicted_ = 0;
    // Forces enter_style below even when the style has not changed. Without it style_serial_ would
    // keep its old value and slots from before the clear would still match.
    key_.clear();
  }
  // The key up to the text changes only when the style does, which is rare from word to word.
  if (size_px != last_size_ || bold != last_bold_ || italic != last_italic_ || kerning != last_kerning_ ||
      family != last_family_ || key_.empty())
    enter_style(family, size_px, bold, italic, kerning);
  // New slots carry serial 0, which no style has, because the counter is raised before it is
  // handed out.
  if (recent_.empty()) recent_.resize(kRecentSlots);
  RecentWidth& slot = recent_[text_slot(text)];
  // The text is compared as well because different texts can fall into the same slot; the later
  // one takes the slot over.
  if (slot.style == style_serial_ && slot.text == text) return slot.width;
  const double width = lookup(text, family, size_px, bold, italic, kerning);
  slot.style = style_serial_;
  slot.text.assign(text);
  slot.width = width;
  return width;
}

void Measure::enter_style(std::string_view family, double size_px, bool bold, bool italic, bool kerning) {
  if (size_px != last_size_) {
    last_size_ = size_px;
    last_size_text_ = shortest_number(size_px);
  }
  last_bold_ = bold;
  last_italic_ = italic;
  last_kerning_ = kerning;
  last_family_.assign(family);
  key_.clear();
  append_style_key(key_, family, last_size_text_, bold, italic, kerning);
  prefix_length_ = key_.size();
  // Paragraphs switch back and forth between a few styles; each keeps its serial, so the
  // recent widths of a style stay valid across the switches.
  auto known = std::find_if(styles_.begin(), styles_.end(), [&](const KnownStyle& style) { return style.prefix == key_; });
  if (known == styles_.end()) {
    if (styles_.size() < kKnownStyles) {
      known = styles_.insert(styles_.end(), KnownStyle{});
    } else {
      // The table is full, so entries are replaced in turn: the 17th style takes entry 0, the 18th
      // entry 1. A style that was pushed out gets a new serial when it returns, so its slots miss,
      // but its widths are still found in the cache.
      known = styles_.begin() + static_cast<std::ptrdiff_t>(next_evicted_);
      next_evicted_ = (next_evicted_ + 1) % kKnownStyles;
    }
    known->prefix = key_;
    known->serial = ++style_serial_counter_;
  }
  style_serial_ = known->serial;
}

std::size_t Measure::text_slot(std::string_view text) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  // Without the cast a byte above 0x7F would be sign-extended where char is signed, and the same
  // text would land in another slot there.
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash % kRecentSlots;
}

double Measure::lookup(std::string_view text, std::string_view family, double size_px, bool bold, bool italic,
                       bool kerning) {
  // Cuts off the text of the previous lookup and leaves the style prefix, so enter_style must have
  // set prefix_length_ for this style.
  key_.resize(prefix_length_);
  key_.append(text);
  if (const double* cached = cache_.find(key_)) return *cached;
  // Copied on a miss alone: store takes the string over, while key_ must keep its prefix for the
  // next text.
  std::string key = key_;
  std::optional<double> measured;
  if (host_ != nullptr) {
    ++host_calls_;
    measured = kerning ? host_->measure_kerned(text, family, size_px, bold, italic)
                       : host_->measure(text, family, size_px, bold, italic);
  }
  // A width that is not a finite number of at least 0 would poison every position after it.
  const double width = measured && std::isfinite(*measured) && *measured >= 0.0 ? *measured : estimate_width(text, size_px, bold);
  // An estimate is stored like a measured width, so a host that gave no usable answer is not asked
  // again for this key until the cache is cleared.
  cache_.store(std::move(key), width);
  return width;
}

}  // namespace docx::layout

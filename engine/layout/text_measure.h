#pragma once
// Text widths for line layout: the host's measurer when one is given, a width cache keyed
// by family, size, style and text, and a per-character estimate as the fallback.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace docx::layout {

// The host's measuring function. Nothing, a non-finite or a negative width means "use the
// estimate" for that text.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual std::optional<double> measure(std::string_view text, std::string_view family, double size_px, bool bold,
                                        bool italic) = 0;
  // The width with the font's pair kerning applied; a host that cannot kern gives the plain
  // width, so its layout and its painting stay in step.
  virtual std::optional<double> measure_kerned(std::string_view text, std::string_view family, double size_px,
                                               bool bold, bool italic) {
    return measure(text, family, size_px, bold, italic);
  }
};

// Width per key text; lives in the session across calls that pass a measurer.
class WidthCache {
 public:
  const double* find(const std::string& key) const;
  void store(std::string key, double width);
  // Drops every width, keeping the allocated buckets.
  void clear() {
    widths_.clear();
    ++clears_;
  }
  std::size_t size() const { return widths_.size(); }
  // Changes with every clear: what a Measure remembers of earlier answers holds until then.
  std::uint64_t clears() const { return clears_; }

 private:
  std::unordered_map<std::string, double> widths_;
  std::uint64_t clears_ = 0;
};

// "family|size|boldItalic|text", the size in its shortest decimal form; kerned text has
// "kern" after the style flags.
std::string width_cache_key(std::string_view text, std::string_view family, double size_px, bool bold, bool italic,
                            bool kerning = false);

// The built-in estimate: per-character factors of the size, 5% wider when bold.
double estimate_width(std::string_view text, double size_px, bool bold);

// The measurer one layout uses: cache first, then the host, then the estimate.
class Measure {
 public:
  Measure(WidthCache& cache, TextMeasurer* host) : cache_(cache), host_(host) {}
  double width(std::string_view text, std::string_view family, double size_px, bool bold, bool italic,
               bool kerning = false);
  std::uint64_t host_calls() const { return host_calls_; }

 private:
  static constexpr std::size_t kRecentSlots = 512;
  static constexpr std::size_t kKnownStyles = 16;
  // Makes the style current: its serial and its key prefix in key_.
  void enter_style(std::string_view family, double size_px, bool bold, bool italic, bool kerning);
  static std::size_t text_slot(std::string_view text);
  // Cache first, then the host, then the estimate; stores what it measured.
  double lookup(std::string_view text, std::string_view family, double size_px, bool bold, bool italic, bool kerning);

  WidthCache& cache_;
  TextMeasurer* host_;
  // The style of the last text, whose key prefix key_ still holds. The size text is made
  // again only when the size differs from the one before.
  double last_size_ = -1.0;
  std::string last_size_text_;
  bool last_bold_ = false, last_italic_ = false, last_kerning_ = false;
  std::string last_family_;
  std::size_t prefix_length_ = 0;
  std::string key_;
  std::uint64_t host_calls_ = 0;
  // Widths already in the cache, found again by the text alone while the style stays: words
  // repeat, and this spares building and hashing the whole key. Cache entries are only ever
  // added, so a slot agrees with the cache until the cache is cleared.
  struct RecentWidth {
    std::uint64_t style = 0;  // 0: empty
    std::string text;
    double width = 0.0;
  };
  struct KnownStyle {
    std::string prefix;  // the key up to the text
    std::uint64_t serial = 0;
  };
  std::uint64_t style_serial_ = 0;  // of the last text's style
  std::uint64_t style_serial_counter_ = 0;
  std::vector<KnownStyle> styles_;
  std::size_t next_evicted_ = 0;
  std::vector<RecentWidth> recent_;
  std::uint64_t cache_clears_ = 0;  // the cache's clears() when the slots were filled
};

}  // namespace docx::layout

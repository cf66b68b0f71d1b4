#pragma once
// Text widths for line layout: the host's measurer when one is given, a width cache keyed
// by family, size, style and text, and a per-character estimate as the fallback.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace docx::layout {

// The host's measuring function. Nothing, a non-finite or a negative width means "use the
// estimate" for that text.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual std::optional<double> measure(std::string_view text, std::string_view family, double size_px, bool bold,
                                        bool italic) = 0;
};

// Width per key text; lives in the session across calls that pass a measurer.
class WidthCache {
 public:
  const double* find(const std::string& key) const;
  void store(std::string key, double width);
  // Drops every width, keeping the allocated buckets.
  void clear() { widths_.clear(); }
  std::size_t size() const { return widths_.size(); }

 private:
  std::unordered_map<std::string, double> widths_;
};

// "family|size|boldItalic|text", the size in its shortest decimal form.
std::string width_cache_key(std::string_view text, std::string_view family, double size_px, bool bold, bool italic);

// The built-in estimate: per-character factors of the size, 5% wider when bold.
double estimate_width(std::string_view text, double size_px, bool bold);

// The measurer one layout uses: cache first, then the host, then the estimate.
class Measure {
 public:
  Measure(WidthCache& cache, TextMeasurer* host) : cache_(cache), host_(host) {}
  double width(std::string_view text, std::string_view family, double size_px, bool bold, bool italic);
  std::uint64_t host_calls() const { return host_calls_; }

 private:
  WidthCache& cache_;
  TextMeasurer* host_;
  // Sizes repeat from word to word; their text is made once per size in a row.
  double last_size_ = -1.0;
  std::string last_size_text_;
  std::string key_;
  std::uint64_t host_calls_ = 0;
};

}  // namespace docx::layout

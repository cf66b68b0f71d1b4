#include "layout/text_measure.h"

#include <cmath>

#include "layout/code_points.h"
#include "layout/number_text.h"

namespace docx::layout {

const double* WidthCache::find(const std::string& key) const {
  auto it = widths_.find(key);
  return it == widths_.end() ? nullptr : &it->second;
}

void WidthCache::store(std::string key, double width) { widths_.insert_or_assign(std::move(key), width); }

std::string width_cache_key(std::string_view text, std::string_view family, double size_px, bool bold, bool italic) {
  std::string key;
  key.reserve(family.size() + text.size() + 32);
  key.append(family).append("|").append(shortest_number(size_px)).append("|");
  key.append(bold ? "true" : "false").append(italic ? "true" : "false").append("|").append(text);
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
      return c >= 'A' && c <= 'Z' ? 0.65 : 0.54;
  }
}
}  // namespace

double estimate_width(std::string_view text, double size_px, bool bold) {
  double total = 0.0;
  for (std::size_t pos = 0; pos < text.size();) total += size_px * char_factor(next_code_point(text, pos));
  return bold ? total * 1.05 : total;
}

double Measure::width(std::string_view text, std::string_view family, double size_px, bool bold, bool italic) {
  if (size_px != last_size_) {
    last_size_ = size_px;
    last_size_text_ = shortest_number(size_px);
  }
  key_.clear();
  key_.append(family).append("|").append(last_size_text_).append("|");
  key_.append(bold ? "true" : "false").append(italic ? "true" : "false").append("|").append(text);
  if (const double* cached = cache_.find(key_)) return *cached;
  std::string key = key_;
  std::optional<double> measured;
  if (host_ != nullptr) {
    ++host_calls_;
    measured = host_->measure(text, family, size_px, bold, italic);
  }
  // A width that is not a finite number of at least 0 would poison every position after it.
  const double width = measured && std::isfinite(*measured) && *measured >= 0.0 ? *measured : estimate_width(text, size_px, bold);
  cache_.store(std::move(key), width);
  return width;
}

}  // namespace docx::layout

// Per-line exclusions: the free room that the page's wrapping floats leave beside each line.
#include <algorithm>
#include <cmath>

#include "layout/page_builder.h"

namespace docx::layout {
namespace {

struct Segment {
  double start, end;
  double width() const { return end - start; }
};

// The float's horizontal extent within the band [top, bottom].
std::pair<double, double> extent_in_band(const FloatRecord& f, double top, double bottom) {
  if (f.polygon.empty()) return {f.left, f.right};
  double low = INFINITY, high = -INFINITY;
  const auto take = [&](double x) {
    low = std::min(low, x);
    high = std::max(high, x);
  };
  const std::size_t n = f.polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto [x1, y1] = f.polygon[i];
    const auto [x2, y2] = f.polygon[(i + 1) % n];
    if (y1 >= top && y1 <= bottom) take(x1);
    for (double edge : {top, bottom}) {
      if ((y1 - edge) * (y2 - edge) < 0.0) take(x1 + (edge - y1) / (y2 - y1) * (x2 - x1));
    }
  }
  if (low > high) return {0.0, -1.0};  // the polygon misses the band
  return {low - f.dist_left, high + f.dist_right};
}

}  // namespace

std::vector<LineBand> PageBuilder::exclusions(const LaidOutParagraph& laid, double y) const {
  const double a = laid.x, b = laid.x + laid.width;
  std::vector<LineBand> bands;
  bool affected = false;
  double cursor = y;
  const std::size_t rows = laid.lines.size() + 8;
  for (std::size_t row = 0; row < rows && bands.size() < rows; ++row) {
    const std::size_t source = std::min(row, laid.lines.size() - 1);
    const double height = std::max(laid.lines.empty() ? 16.0 : laid.lines[source].height, 1.0);
    const double line_start = cursor;
    std::vector<Segment> kept;
    for (int attempt = 0; attempt <= 16; ++attempt) {
      std::vector<const FloatRecord*> overlapping;
      for (const FloatRecord& f : floats_)
        if (f.top < cursor + height && f.bottom > cursor) overlapping.push_back(&f);
      std::vector<Segment> free{{a, b}};
      bool blocked = false;
      for (const FloatRecord* f : overlapping) {
        // Plain copies: clang 14 (the WebAssembly compiler) cannot capture structured bindings.
        const auto extent = extent_in_band(*f, cursor, cursor + height);
        const double left = extent.first;
        const double right = extent.second;
        if (right <= a || left >= b || right < left) continue;
        if (f->top_and_bottom) blocked = true;
        std::vector<Segment> next;
        for (const Segment& s : free) {
          if (left > s.start) next.push_back({s.start, std::min(left, s.end)});
          if (right < s.end) next.push_back({std::max(right, s.start), s.end});
        }
        const std::string& side = f->wrap_side;
        const bool keep_left = side == "left" || (side == "largest" && left - a >= b - right);
        const bool keep_right = side == "right" || (side == "largest" && left - a < b - right);
        std::erase_if(next, [&](const Segment& s) {
          return (keep_left && !(s.start < left)) || (keep_right && !(s.end > right));
        });
        free = std::move(next);
      }
      std::erase_if(free, [](const Segment& s) { return s.width() < 72.0; });
      if ((!free.empty() && !blocked) || overlapping.empty() || attempt == 16) {
        kept = std::move(free);
        break;
      }
      double lowest = INFINITY;
      for (const FloatRecord* f : overlapping) lowest = std::min(lowest, f->bottom);
      if (!(lowest > cursor)) {
        kept = std::move(free);
        break;
      }
      cursor = lowest;
    }
    if (kept.size() > 2) {
      std::stable_sort(kept.begin(), kept.end(), [](const Segment& l, const Segment& r) { return l.width() > r.width(); });
      kept.resize(2);
      std::sort(kept.begin(), kept.end(), [](const Segment& l, const Segment& r) { return l.start < r.start; });
    }
    LineBand band;
    band.space_above = cursor - line_start;
    if (!kept.empty()) {
      band.left = kept[0].start - a;
      band.right = b - kept[0].end;
    }
    if (band.left > 0.0 || band.right > 0.0 || band.space_above > 0.0) affected = true;
    bands.push_back(band);
    if (kept.size() == 2) {
      bands.push_back({kept[1].start - a, b - kept[1].end, 0.0, true});
      affected = true;
    }
    cursor += height;
  }
  if (!affected) return {};
  while (!bands.empty() && bands.back() == LineBand{}) bands.pop_back();
  return bands;
}

}  // namespace docx::layout

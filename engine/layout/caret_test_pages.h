/*
 * Hand-built input for caret tests, made without running a layout. line_item turns run specs into
 * one positioned text line with its metrics, and Fixture keeps the pages beside a measurer, a
 * width cache and the Measure that joins them.
 */
#pragma once
// Display pages built by hand for the caret and hit-test tests, measured at 10 px per
// character so every expected x can be read off directly.
#include <optional>
#include <string>
#include <vector>

#include "layout/caret.h"
#include "layout/display_items.h"
#include "layout/text_measure.h"

namespace docx::layout::testing {

class TenPixelMeasurer final : public TextMeasurer {
 public:
  std::optional<double> measure(std::string_view text, std::string_view, double, bool, bool) override {
    ++calls;
    // Counts bytes, not code points: "abc" measures 30, but a single two-byte UTF-8 character
    // measures 20.
    return 10.0 * static_cast<double>(text.size());
  }
  int calls = 0;
};

struct RunSpec {
  std::string text;
  double x;
  std::uint32_t start;
};

inline TextItem line_item(std::uint32_t paragraph, std::uint32_t start, std::uint32_t end, double left, double top,
                          std::vector<RunSpec> runs, bool last, double right = -1.0) {
  TextItem item;
  // The first run sets the item's x, so a line may start away from its left bound.
  item.x = runs.empty() ? left : runs.front().x;
  item.y = top;
  item.height = 20.0;
  item.font_size = 20.0;
  item.font_family = "Arimo";
  item.paragraph_index = paragraph;
  item.is_last_line = last;
  for (const RunSpec& spec : runs) {
    TextItemRun run;
    run.text = spec.text;
    run.x = spec.x;
    run.start = spec.start;
    run.width = 10.0 * static_cast<double>(spec.text.size());
    item.text += spec.text;
    item.runs.push_back(run);
  }
  // A negative right selects the default width: left 50 gives a right edge of 450.
  item.line = LineMetrics{start, end, top, 0.0, left, right < 0 ? left + 400.0 : right, std::nullopt};
  return item;
}

struct Fixture {
  TenPixelMeasurer host;
  WidthCache cache;
  Measure measure{cache, &host};
  std::vector<DisplayPage> pages;

  // Adding a page can reallocate the vector, so a reference from an earlier call may dangle.
  DisplayPage& page(std::uint32_t number) {
    for (DisplayPage& p : pages) {
      if (p.page_number == number) return p;
    }
    DisplayPage fresh;
    fresh.page_number = number;
    pages.push_back(fresh);
    return pages.back();
  }
};

}  // namespace docx::layout::testing

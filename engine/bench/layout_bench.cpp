// Layout times for generated 10-, 100- and 300-page documents: the first layout of a freshly
// opened document, and a one-character edit (part rewrite and model re-read) followed by an
// incremental layout with a warm width cache.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/layout_documents.h"
#include "layout/canvas_layout.h"
#include "layout/code_points.h"
#include "layout/display_list_json.h"
#include "model/model_cache.h"
#include "package/package.h"

namespace {

using docx::layout::CanvasLayoutRequest;
using docx::layout::LayoutState;

// Per-character advances of a proportional face, scaled by the size, the way the page's
// canvas measurer answers.
class AdvanceMeasurer : public docx::layout::TextMeasurer {
 public:
  std::optional<double> measure(std::string_view text, std::string_view, double size_px, bool bold, bool) override {
    double em = 0.0;
    for (std::size_t pos = 0; pos < text.size();) {
      const char32_t c = docx::layout::next_code_point(text, pos);
      em += c == ' ' ? 0.226 : (c >= 'A' && c <= 'Z') ? 0.61 : (c == 'i' || c == 'l' || c == '.') ? 0.23 : 0.49;
    }
    return em * size_px * (bold ? 1.04 : 1.0);
  }
};

docx::Package open_generated(int pages) {
  auto bytes = docx::bench::generated_docx(1, pages);
  auto package = docx::Package::open(bytes.value(), docx::PackageLimits{});
  return std::move(package.value());
}

void first_layout(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  docx::Package package = open_generated(pages);
  AdvanceMeasurer host;
  std::size_t page_count = 0;
  for (auto _ : state) {
    docx::ModelCache model;
    model.reload_styles(package);
    LayoutState layout;
    CanvasLayoutRequest request;
    request.measurer = &host;
    auto json = docx::layout::compute_document_layout_json(package, model, request, layout);
    benchmark::DoNotOptimize(json);
    page_count = layout.last_layout->pages.size();
  }
  state.counters["pages"] = static_cast<double>(page_count);
}

// A document laid out once, with its model read and its width cache warm.
struct WarmDocument {
  explicit WarmDocument(int pages) : package(open_generated(pages)) {
    model.reload_styles(package);
    request.measurer = &host;
    request.incremental = true;
    (void)relayout();
  }
  docx::Result<std::string> relayout() { return docx::layout::compute_document_layout_json(package, model, request, layout); }

  docx::Package package;
  docx::ModelCache model;
  AdvanceMeasurer host;
  LayoutState layout;
  CanvasLayoutRequest request;
};

void edit_and_relayout(benchmark::State& state) {
  WarmDocument doc(static_cast<int>(state.range(0)));
  docx::Package& package = doc.package;
  const std::string original(package.part_text("word/document.xml").value());
  // One character typed into a paragraph in the middle of the document, then removed again.
  const std::string marker = "<w:t xml:space=\"preserve\">";
  const std::size_t at = original.find(marker, original.size() / 2) + marker.size();
  const std::string edited = original.substr(0, at) + "x" + original.substr(at);
  bool toggle = false;
  std::size_t stubs = 0, total = 0;
  for (auto _ : state) {
    toggle = !toggle;
    (void)package.set_part("word/document.xml", toggle ? edited : original);
    auto json = doc.relayout();
    total = doc.layout.last_layout->pages.size();
    stubs = 0;
    for (std::size_t pos = json.value().find("\"unchanged\":true"); pos != std::string::npos;
         pos = json.value().find("\"unchanged\":true", pos + 1))
      ++stubs;
  }
  state.counters["pages"] = static_cast<double>(total);
  state.counters["stub_pages"] = static_cast<double>(stubs);
}

// The layout alone: the model is already read, the width cache is warm.
void relayout_unchanged(benchmark::State& state) {
  WarmDocument doc(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto json = doc.relayout();
    benchmark::DoNotOptimize(json);
  }
}

// Writing the page texts alone, for every page of a laid-out document.
void page_texts(benchmark::State& state) {
  WarmDocument doc(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const docx::layout::DisplayPage& page : doc.layout.last_layout->pages) {
      std::string text = docx::layout::page_json(page);
      bytes += text.size();
      benchmark::DoNotOptimize(text);
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK(page_texts)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(relayout_unchanged)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(first_layout)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(edit_and_relayout)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

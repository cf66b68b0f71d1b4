// Editing speed: a hostile regular expression must stop quickly, document-wide replacement
// and typing must stay fast on a long document.
#include <benchmark/benchmark.h>

#include <string>

#include "edit/find_replace.h"
#include "edit/regex.h"
#include "edit/text_edit.h"
#include "model/model_cache.h"
#include "package/testing/zip_fixture.h"

namespace {

using namespace docx;

// Splits the phrase "condiciones generales" over a plain and a bold run in every paragraph, so a
// search for it has to match across runs. With 2000 paragraphs there are 2000 matches.
Package long_document(int paragraphs) {
  std::string body;
  for (int i = 0; i < paragraphs; ++i) {
    body += "<w:p><w:r><w:t xml:space=\"preserve\">Cláusula " + std::to_string(i) +
            ": el cliente {{NOMBRE}} acepta las condiciones </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>generales"
            "</w:t></w:r></w:p>";
  }
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
      body + "</w:body></w:document>";
  testing::ZipFixture zip;
  zip.add("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
  zip.add("word/document.xml", document);
  const testing::Bytes bytes = zip.build();
  return std::move(Package::open(bytes, PackageLimits{}).value());
}

// The subject holds no y or z, so the pattern can never match, and the nested repeats give a
// backtracking matcher exponentially many ways to split the x's before it can give up.
void BM_HostilePatternOver30000Characters(benchmark::State& state) {
  const std::string subject(30'000, 'x');
  auto regex = edit::Regex::compile("(x+x+)+[yz]");
  for (auto _ : state) {
    auto found = regex->find_all(subject, "", false);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_HostilePatternOver30000Characters)->Unit(benchmark::kMillisecond);

void BM_FindAndReplaceLongDocument(benchmark::State& state) {
  for (auto _ : state) {
    // Replacing alters the package, so a second pass over the same one would find nothing. Each
    // iteration builds a new one with the clock stopped.
    state.PauseTiming();
    Package package = long_document(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    auto result = edit::find_and_replace(package, "condiciones generales", "términos", false, false);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_FindAndReplaceLongDocument)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_TypingOneCharacterInLongDocument(benchmark::State& state) {
  // Built once and kept, so the edited paragraph grows by one character per iteration. The
  // argument must exceed 1000 for paragraph index 1000 to exist.
  Package package = long_document(static_cast<int>(state.range(0)));
  ModelCache models(load_style_sheet(package));
  edit::TypingStep typing;
  std::uint32_t offset = 0;
  for (auto _ : state) {
    auto caret = edit::edit_text(package, models, typing, {{1000, offset}, {1000, offset}, "a", std::nullopt, true});
    benchmark::DoNotOptimize(caret);
    // Moves the caret past the character just inserted, as continuous typing does.
    ++offset;
  }
}
BENCHMARK(BM_TypingOneCharacterInLongDocument)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

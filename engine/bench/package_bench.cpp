// Open and export times for a generated 100-page document, with the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <string>

#include "package/package.h"
#include "package/xml_reader.h"
#include "package/zip_writer.h"

namespace {

constexpr int kPages = 100;
constexpr int kParagraphsPerPage = 12;
// 100 pages of 12 paragraphs with 45 words each make 54,000 random words, besides the 100
// headings.
constexpr int kWordsPerParagraph = 45;

std::string generated_document() {
  static const char* words[] = {"contrato", "cláusula", "señor", "párrafo", "documento", "según",
                                "acuerdo",  "las",      "partes", "del",    "presente", "año"};
  std::mt19937 rng(7);
  std::string body;
  for (int page = 0; page < kPages; ++page) {
    body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Sección " + std::to_string(page + 1) +
            "</w:t></w:r></w:p>";
    for (int p = 0; p < kParagraphsPerPage; ++p) {
      body += "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Inicio</w:t></w:r>"
              "<w:r><w:t xml:space=\"preserve\">";
      for (int w = 0; w < kWordsPerParagraph; ++w) body += std::string(" ") + words[rng() % std::size(words)];
      // The escaped ampersand puts an entity reference into every body paragraph, 1,200 in all, so
      // the text is not made of plain characters only.
      body += " &amp; fin.</w:t></w:r></w:p>";
    }
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
         body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

// The archive is built once, on the first call, and each benchmark makes that call before its
// loop, so building it is not timed.
const docx::Bytes& generated_docx() {
  static const docx::Bytes bytes = [] {
    docx::ZipWriter zip;
    auto add = [&](const std::string& name, const std::string& text) {
      (void)zip.start_entry(name);
      (void)zip.write_entry_data(docx::Bytes(text.begin(), text.end()));
    };
    add("[Content_Types].xml",
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    add("word/document.xml", generated_document());
    std::string styles = "<w:styles>";
    for (int i = 0; i < 200; ++i) styles += "<w:style w:styleId=\"s" + std::to_string(i) + "\"><w:name w:val=\"n\"/></w:style>";
    add("word/styles.xml", styles + "</w:styles>");
    std::mt19937 rng(3);
    for (int i = 1; i <= 5; ++i) {
      // Random bytes hardly compress, so five pictures of 200,000 bytes keep the archive at about
      // 1 MB or more however the writer stores them.
      std::string picture(200'000, '\0');
      for (char& c : picture) c = static_cast<char>(rng());
      add("word/media/image" + std::to_string(i) + ".png", picture);
    }
    return *zip.finish();
  }();
  return bytes;
}

void report_memory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kilobytes, hence the division by 1024 for megabytes. It is the peak
  // of the whole process and never falls, so the figure also covers whatever ran earlier in the
  // same process, generating the document included.
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["docx_kb"] = static_cast<double>(generated_docx().size()) / 1024.0;
}

void BM_OpenPackage(benchmark::State& state) {
  const auto& bytes = generated_docx();
  for (auto _ : state) {
    // The package is local to the loop body, so each iteration also times its destruction.
    auto pkg = docx::Package::open(bytes, docx::PackageLimits{});
    if (!pkg) state.SkipWithError(pkg.message().c_str());
    benchmark::DoNotOptimize(pkg);
  }
  // The throughput here is per byte of the finished archive, while BM_TokenizeDocument uses the
  // length of the document XML; the two rates are not directly comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
  report_memory(state);
}
BENCHMARK(BM_OpenPackage)->Unit(benchmark::kMillisecond);

void BM_ExportPackage(benchmark::State& state) {
  auto pkg = docx::Package::open(generated_docx(), docx::PackageLimits{});
  // SkipWithError marks the run as failed but does not leave the function, so the return is needed
  // before pkg is dereferenced in the loop.
  if (!pkg) {
    state.SkipWithError(pkg.message().c_str());
    return;
  }
  for (auto _ : state) {
    auto out = pkg->export_bytes();
    benchmark::DoNotOptimize(out);
  }
  report_memory(state);
}
BENCHMARK(BM_ExportPackage)->Unit(benchmark::kMillisecond);

void BM_TokenizeDocument(benchmark::State& state) {
  auto pkg = docx::Package::open(generated_docx(), docx::PackageLimits{});
  if (!pkg) {
    state.SkipWithError(pkg.message().c_str());
    return;
  }
  const auto text = *pkg->part_text(docx::kDocumentPart);
  for (auto _ : state) {
    docx::XmlReader reader(text);
    std::size_t tokens = 0;
    // A failed result and the null token at the end of the input both end the count. The reader
    // only moves forward, so each iteration makes a new one.
    for (auto t = reader.next(); t && *t != nullptr; t = reader.next()) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  report_memory(state);
}
BENCHMARK(BM_TokenizeDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

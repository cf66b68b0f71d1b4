// Model reading times for a generated 100-page document with lists, tables and pictures:
// the style sheet, the body model, the paragraph enumeration that editing locators use,
// and the document information.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "model/document_info.h"
#include "model/document_reader.h"
#include "model/paragraph_enumerator.h"
#include "model/style_sheet.h"
#include "package/package.h"
#include "package/zip_writer.h"

namespace {

constexpr int kPages = 100;
// Counts only the plain body paragraphs; each page also gets a heading, nine table cell paragraphs
// and a picture paragraph.
constexpr int kParagraphsPerPage = 10;
constexpr const char* kNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// The fixed seed and the standard-defined sequence of mt19937 give the same text on every run, so
// different runs measure the same document. Taking the raw output with % avoids the standard
// distributions, whose results may differ between library implementations.
std::string generated_body() {
  static const char* words[] = {"contrato", "cláusula", "señor", "párrafo", "documento", "según", "acuerdo", "partes"};
  std::mt19937 rng(11);
  std::string body;
  // Puts a space before each word, the first included, which is why the body runs that take this
  // text carry xml:space="preserve".
  const auto text = [&](int count) {
    std::string out;
    for (int w = 0; w < count; ++w) out += std::string(" ") + words[rng() % std::size(words)];
    return out;
  };
  for (int page = 0; page < kPages; ++page) {
    body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Sección " + std::to_string(page + 1) +
            "</w:t></w:r></w:p>";
    for (int p = 0; p < kParagraphsPerPage; ++p) {
      // True for p = 0, 3, 6 and 9, so 4 of the 10 paragraphs on each page are list items.
      const bool listed = p % 3 == 0;
      body += std::string("<w:p><w:pPr>") + (listed ? "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>" : "") +
              "<w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Inicio</w:t></w:r><w:r><w:t xml:space=\"preserve\">" +
              text(40) + "</w:t></w:r></w:p>";
    }
    body += "<w:tbl><w:tblPr><w:tblW w:w=\"9000\" w:type=\"dxa\"/></w:tblPr>";
    for (int row = 0; row < 3; ++row) {
      body += "<w:tr>";
      for (int col = 0; col < 3; ++col) body += "<w:tc><w:p><w:r><w:t>" + text(3) + "</w:t></w:r></w:p></w:tc>";
      body += "</w:tr>";
    }
    body += "</w:tbl><w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"952500\" cy=\"952500\"/><wp:docPr id=\"1\"/>"
            "<a:blip r:embed=\"rId9\"/></wp:inline></w:drawing></w:r></w:p>";
  }
  return "<w:document " + std::string(kNamespaces) + "><w:body>" + body +
         "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

// Built on the first call and shared afterwards. The benchmarks call this before their timing
// loops, so generating, zipping and opening stay out of the measured time.
const docx::Package& generated_package() {
  static const docx::Package package = [] {
    docx::ZipWriter zip;
    const auto add = [&](const char* name, const std::string& text) {
      (void)zip.start_entry(name);
      (void)zip.write_entry_data(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    add("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    add("word/document.xml", generated_body());
    // Heading1 is the id the generated headings refer to; its basedOn link gives the style sheet
    // one inheritance step to resolve, up to Normal.
    add("word/styles.xml",
        "<w:styles " + std::string(kNamespaces) +
            "><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"/><w:style w:type=\"paragraph\" "
            "w:styleId=\"Heading1\"><w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style></w:styles>");
    // Completes the chain for the list items: w:numId 1 in the body leads to abstractNum 0, whose
    // level 0 matches the w:ilvl written there. Changing an id here without changing the body
    // would leave those paragraphs without a numbering definition.
    add("word/numbering.xml",
        "<w:numbering " + std::string(kNamespaces) +
            "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/><w:lvlText "
            "w:val=\"%1.\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
    auto bytes = zip.finish();
    return std::move(docx::Package::open(*bytes, docx::PackageLimits{})).value();
  }();
  return package;
}

void BM_StyleSheet(benchmark::State& state) {
  const docx::Package& package = generated_package();
  for (auto _ : state) benchmark::DoNotOptimize(docx::load_style_sheet(package));
}
BENCHMARK(BM_StyleSheet)->Unit(benchmark::kMicrosecond);

void BM_ReadDocumentModel(benchmark::State& state) {
  const docx::Package& package = generated_package();
  // Loaded once outside the loop, so the time covers the body model alone and not the style sheet,
  // which BM_StyleSheet measures.
  const docx::StyleSheet sheet = docx::load_style_sheet(package);
  for (auto _ : state) benchmark::DoNotOptimize(docx::read_document_model(package, sheet));
  // Worked out from the generator, not counted in the model: 10 body paragraphs plus 1 heading, 9
  // table cells and 1 picture paragraph make 21 per page, 2,100 in all. The 11 must follow any
  // change to generated_body.
  state.counters["paragraphs"] = static_cast<double>(kPages * (kParagraphsPerPage + 11));
}
BENCHMARK(BM_ReadDocumentModel)->Unit(benchmark::kMillisecond);

void BM_EnumerateParagraphs(benchmark::State& state) {
  const std::string_view xml = *generated_package().part_text(docx::kDocumentPart);
  for (auto _ : state) benchmark::DoNotOptimize(docx::enumerate_paragraphs(xml, "word/document.xml"));
}
BENCHMARK(BM_EnumerateParagraphs)->Unit(benchmark::kMillisecond);

void BM_DocumentInformation(benchmark::State& state) {
  const docx::Package& package = generated_package();
  const docx::StyleSheet sheet = docx::load_style_sheet(package);
  for (auto _ : state) benchmark::DoNotOptimize(docx::read_document_info_uncached(package, sheet));
}
BENCHMARK(BM_DocumentInformation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

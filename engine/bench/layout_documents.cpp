/*
 * Builds a complete .docx in memory from a seed and a rough page count, as input for layout
 * benchmarks. Small helpers return XML fragments as strings, a seeded generator picks which kind
 * of block comes next and which words fill it, and the resulting body is zipped together with
 * fixed styles, header, relationships and image parts. The parts refer to each other by
 * relationship ids written as literals, so an id changed in the body must also change in the
 * relationships part.
 */
#include "bench/layout_documents.h"

#include <array>
#include <random>
#include <string_view>
#include <utility>

#include "package/zip_writer.h"

namespace docx::bench {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Starts with a space because it is appended directly to an unfinished opening tag such as
// <w:document.
constexpr std::string_view kNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";

// Inserts the text unescaped, so it must not contain & or <. Preserving space matters for callers
// that end or begin a run with a blank, as around a picture.
std::string run(std::string_view text, std::string_view properties = {}) {
  std::string out = "<w:r>";
  if (!properties.empty()) out += "<w:rPr>" + std::string(properties) + "</w:rPr>";
  return out + "<w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
}

std::string paragraph(std::string_view properties, std::string_view runs) {
  return "<w:p><w:pPr>" + std::string(properties) + "</w:pPr>" + std::string(runs) + "</w:p>";
}

// The id is written as both the drawing id and the picture id, so callers pass a new one each
// time. All pictures share the single image behind rIdImg.
std::string picture(int id) {
  // Sizes are in EMU, 9525 to a pixel at 96 dpi: 1143000 / 9525 = 120 and 762000 / 9525 = 80.
  const std::string cx = "1143000", cy = "762000";  // 120 × 80 px
  return "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + cx +
         "\" cy=\"" + cy + "\"/><wp:docPr id=\"" +
         std::to_string(id) + "\" name=\"Imagen " + std::to_string(id) +
         "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
         "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" + std::to_string(id) + "\" name=\"img\"/><pic:cNvPicPr/></pic:nvPicPr>"
         "<pic:blipFill><a:blip r:embed=\"rIdImg\"/></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
         "<a:ext cx=\"" + cx + "\" cy=\"" + cy + "\"/></a:xfrm><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic>"
         "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

}  // namespace

// All variety comes from one generator, so adding, dropping or moving a draw changes everything
// generated after it, and timings then no longer compare with earlier ones.
std::string generated_document_xml(unsigned seed, int pages) {
  std::mt19937 random(seed);
  const std::array<std::string_view, 16> words{"la", "casa", "documento", "revisión", "párrafo", "y", "de", "informe",
                                               "anual", "resultados", "mercado", "crecimiento", "equipo", "proyecto",
                                               "Bogotá", "análisis"};
  const auto sentence = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += ' ';
      text += words[random() % words.size()];
    }
    return text + ".";
  };
  std::string body;
  int picture_id = 1;
  // Eleven blocks a page is an estimate: 100 pages give 1100 blocks, and the real page count is
  // known only after layout. Zero pages leave just the section properties.
  for (int block = 0; block < pages * 11; ++block) {
    const auto kind = random() % 12;
    // Kinds run from 0 to 11 and only 0 to 3 are special. A 1 or 3 whose block number does not fit
    // also falls through to plain text, so body paragraphs dominate.
    if (kind == 0) {
      body += paragraph("<w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/>",
                        run(sentence(4), "<w:b/><w:sz w:val=\"32\"/>"));
    } else if (kind == 1 && block % 30 == 1) {
      // Tables are rare: only blocks 1, 31, 61 and so on qualify, and then one in twelve. Of 1100
      // blocks 37 qualify, so about three tables are expected.
      body += "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" w:sz=\"4\"/>"
              "<w:insideH w:val=\"single\" w:sz=\"4\"/><w:insideV w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr>"
              "<w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
      for (int r = 0; r < 5; ++r) {
        // The first row is marked as a header, which is repeated when the table continues on
        // another page.
        body += r == 0 ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
        // Each cell gets 3 to 8 words, so cells in a row can wrap to different heights. The three
        // 3000-twip columns total 9000, inside the 9360 between the margins.
        for (int c = 0; c < 3; ++c)
          body += "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr>" +
                  paragraph("", run(sentence(3 + static_cast<int>(random() % 6)))) + "</w:tc>";
        body += "</w:tr>";
      }
      body += "</w:tbl>";
    } else if (kind == 2) {
      // The bullet is ordinary text, so no numbering part is needed. The first line starts at 720
      // - 360 = 360 twips and the tab carries the text to 720, in line with the wrapped lines.
      body += paragraph("<w:ind w:left=\"720\" w:hanging=\"360\"/>", run("•\t" + sentence(12)));
    } else if (kind == 3 && block % 5 == 0) {
      // Text on both sides puts the picture in the middle of a line, so that line must grow to the
      // picture's height.
      body += paragraph("", run(sentence(5) + " ") + picture(picture_id++) + run(" " + sentence(5)));
    } else {
      // Paragraphs have 30 to 89 words, and about a quarter of them are justified.
      body += paragraph(random() % 4 == 0 ? "<w:jc w:val=\"both\"/>" : "",
                        run(sentence(30 + static_cast<int>(random() % 60))));
    }
  }
  // The section properties must be the last child of the body. The page is 8.5 by 11 inches at
  // 1440 twips an inch, with one-inch margins.
  body += "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdHdr\"/>"
          "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
          "w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
  return std::string(kDeclaration) + "<w:document" + std::string(kNamespaces) + "><w:body>" + body + "</w:body></w:document>";
}

Result<std::vector<std::uint8_t>> generated_docx(unsigned seed, int pages) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // The names are views of literals, while the texts are owned strings that live until the archive
  // is finished. The image has a PNG signature followed by filler, so it cannot be decoded into
  // pixels.
  const std::array<std::pair<std::string_view, std::string>, 7> parts = {{
      {"[Content_Types].xml",
       std::string(kDeclaration) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Default Extension=\"png\" ContentType=\"image/png\"/>"
           "<Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "<Override PartName=\"/word/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
           "<Override PartName=\"/word/header1.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/></Types>"},
      {"_rels/.rels", std::string(kDeclaration) +
                          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rId1\" Type=\"" + rel +
                          "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
      {"word/_rels/document.xml.rels",
       std::string(kDeclaration) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                   "<Relationship Id=\"rIdSty\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/>"
                                   "<Relationship Id=\"rIdHdr\" Type=\"" + rel + "header\" Target=\"header1.xml\"/>"
                                   "<Relationship Id=\"rIdImg\" Type=\"" + rel + "image\" Target=\"media/image1.png\"/>"
                                   "</Relationships>"},
      {"word/styles.xml",
       std::string(kDeclaration) + "<w:styles" + std::string(kNamespaces) +
           "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/>"
           "<w:sz w:val=\"22\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"160\" "
           "w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
           "</w:styles>"},
      {"word/header1.xml", std::string(kDeclaration) + "<w:hdr" + std::string(kNamespaces) +
                               "><w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr>" + run("Informe anual — página ") +
                               "<w:fldSimple w:instr=\" PAGE \">" + run("1") + "</w:fldSimple></w:p></w:hdr>"},
      {"word/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(2048, 'x')},
      {"word/document.xml", generated_document_xml(seed, pages)},
  }};
  ZipWriter zip;
  for (const auto& [name, text] : parts) {
    // Each entry is started before its data is written, and finish comes once after the last one.
    // The first failure ends the build and its error goes to the caller, without a partial
    // archive.
    if (auto started = zip.start_entry(name); !started) return started.take_error();
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    if (auto written = zip.write_entry_data({data, text.size()}); !written) return written.take_error();
  }
  auto bytes = zip.finish();
  if (!bytes) return bytes.take_error();
  return std::move(bytes.value());
}

}  // namespace docx::bench

/*
 * Runs the summarizer over generated documents and damaged variants of them. A seeded generator
 * writes the XML parts, which are zipped and stored in a temporary folder; the folder run must
 * then report each file either as a summary or with a refusal message from a known list. A second
 * test calls the single-document function directly, once with a generated document and once with
 * two bytes. Each generator draws from one random stream, so adding, dropping or moving a draw
 * changes what follows it for the same seed.
 */
#include "tools/model_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include "model/testing/model_fixture.h"

namespace docx {
namespace {

using testing::paragraph;
using testing::run;

// Varied documents made from the building blocks real documents use, so the folder run
// meets lists, tables, pictures, shapes, text boxes, fields, sections, headers and footers.
class DocumentGenerator {
 public:
  // The seed fixes the document within one build. How uniform_int_distribution maps the numbers is
  // left to the standard library, so another platform may build a different document from the same
  // seed.
  explicit DocumentGenerator(std::uint32_t seed) : random_(seed) {}

  // Returns name and content pairs ready for zip_of. The main document part has to stay first,
  // because the folder test damages the entry at index 0.
  std::vector<std::pair<std::string, std::string>> parts() {
    std::vector<std::pair<std::string, std::string>> out;
    std::string body;
    const int blocks = pick(1, 40);
    for (int i = 0; i < blocks; ++i) body += block(0);
    // The references use the ids declared in the relationships part below. The top margin may be
    // negative, down to -100, and the first header may be referenced without titlePg, or the other
    // way round.
    body += "<w:sectPr>" + maybe("<w:headerReference w:type=\"default\" r:id=\"rIdH1\"/>") +
            maybe("<w:headerReference w:type=\"first\" r:id=\"rIdH2\"/>") +
            maybe("<w:footerReference w:type=\"default\" r:id=\"rIdF1\"/>") + "<w:pgSz w:w=\"" +
            std::to_string(pick(5000, 20000)) + "\" w:h=\"" + std::to_string(pick(5000, 20000)) + "\"" +
            maybe(" w:orient=\"landscape\"") + "/><w:pgMar w:top=\"" + std::to_string(pick(-100, 2000)) +
            "\" w:header=\"" + std::to_string(pick(0, 900)) + "\"/>" + maybe("<w:titlePg/>") + "</w:sectPr>";
    out.emplace_back("word/document.xml", testing::document_xml(body));
    // Styles A and B are each based on the other, so resolving a paragraph of style A has to cope
    // with an inheritance loop.
    out.emplace_back("word/styles.xml", testing::styles_xml(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"A\"><w:basedOn w:val=\"B\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"B\"><w:basedOn w:val=\"A\"/></w:style>"
        "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"Grid\"><w:tblPr><w:tblBorders><w:top w:val=\"single\"/>"
        "</w:tblBorders></w:tblPr></w:style>"));
    std::string levels;
    const char* formats[] = {"decimal", "lowerLetter", "upperRoman", "bullet", "decimalZero", "ordinal", "none"};
    for (int l = 0; l < 9; ++l) {
      // Level l shows the first number and its own: for l = 2 the text is "%1.%3", and for l = 0
      // it repeats "%1.%1". The start value may be 0.
      levels += "<w:lvl w:ilvl=\"" + std::to_string(l) + "\"><w:start w:val=\"" + std::to_string(pick(0, 3)) +
                "\"/><w:numFmt w:val=\"" + formats[pick(0, 6)] + "\"/><w:lvlText w:val=\"%1.%" + std::to_string(l + 1) +
                "\"/><w:rPr><w:rFonts w:ascii=\"" + (pick(0, 1) ? "Symbol" : "Wingdings") + "\"/></w:rPr></w:lvl>";
    }
    // Both lists share one abstract definition. The second overrides the start of level 0 with
    // anything from -5 to 1000000, which takes letter and roman formats far outside their usual
    // range.
    out.emplace_back("word/numbering.xml",
                     testing::numbering_xml("<w:abstractNum w:abstractNumId=\"0\">" + levels +
                                            "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                                            "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride "
                                            "w:ilvl=\"0\"><w:startOverride w:val=\"" +
                                            std::to_string(pick(-5, 1000000)) + "\"/></w:lvlOverride></w:num>"));
    out.emplace_back("word/header1.xml", testing::header_xml(block(0) + block(0)));
    out.emplace_back("word/header2.xml", testing::header_xml(block(0)));
    out.emplace_back("word/footer1.xml", testing::header_xml(block(0), "ftr"));
    // Just the eight-byte PNG signature, with no image data behind it.
    out.emplace_back("word/media/image1.png", "\x89PNG\r\n\x1a\n");
    out.emplace_back("word/_rels/document.xml.rels",
                     testing::relationships_xml({{"rIdH1", "header1.xml"}, {"rIdH2", "header2.xml"},
                                                 {"rIdF1", "footer1.xml"}, {"rIdImg", "media/image1.png"}}));
    // Of the header and footer parts only header1 gets relationships, so a picture that lands in
    // header2 or footer1 names an id that its part does not declare.
    out.emplace_back("word/_rels/header1.xml.rels", testing::relationships_xml({{"rIdImg", "media/image1.png"}}));
    return out;
  }

 private:
  // Both ends are included, so an array of n entries is indexed with pick(0, n - 1).
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string maybe(std::string_view text) { return pick(0, 1) ? std::string(text) : std::string(); }

  // The words are XML source, not plain text: an escaped ampersand and a CDATA section are among
  // them. A count of 0 gives an empty text.
  std::string text() {
    const char* words[] = {"Hola", "mundo", "añadir", "título", " ", "informe", "a&amp;b", "<![CDATA[x]]>"};
    std::string out;
    for (int i = pick(0, 4); i > 0; --i) out += std::string(words[pick(0, 7)]) + " ";
    return out;
  }

  // Returns from zero to four runs. Values 5 and 6 both fall to the default, so plain text is the
  // likeliest kind.
  std::string runs() {
    std::string out;
    for (int i = pick(0, 4); i > 0; --i) {
      switch (pick(0, 6)) {
        case 0: out += run(text(), "<w:b/><w:color w:val=\"1f3864\"/>"); break;
        case 1: out += "<w:r><w:tab/><w:br/></w:r>"; break;
        case 2: out += "<w:fldSimple w:instr=\"PAGE\">" + run("1") + "</w:fldSimple>"; break;
        case 3: out += drawing(); break;
        case 4: out += "<w:r><w:pict><v:rect style=\"position:absolute;width:" + std::to_string(pick(-5, 500)) +
                       "pt;height:1in;z-index:" + std::to_string(pick(-9, 9)) + "\" fillcolor=\"#0f0\"/></w:pict></w:r>";
                break;
        default: out += run(text());
      }
    }
    return out;
  }

  // Half the time an inline picture, otherwise an anchored shape with a text box. The width may be
  // zero or negative; the height of 952500 EMU is 100 pixels at 9525 EMU each.
  std::string drawing() {
    const std::string size = "<wp:extent cx=\"" + std::to_string(pick(-1000, 3000000)) + "\" cy=\"952500\"/>";
    if (pick(0, 1)) {
      return "<w:r><w:drawing><wp:inline>" + size + "<wp:docPr id=\"1\"/><a:blip r:embed=\"rIdImg\"/></wp:inline></w:drawing></w:r>";
    }
    // Ends the recursion: a text box holds another block until depth_ reaches 3, and then a plain
    // paragraph. Blocks may contain drawings again, so without this test nesting would have no
    // bound.
    const std::string inner = depth_ < 3 ? block(depth_ + 1) : paragraph(run("fin"));
    // Theme accents run from 1 to 6, so accent7 has no colour behind it; a lumMod of 200000 stands
    // for 200 percent.
    return "<w:r><w:drawing><wp:anchor behindDoc=\"" + std::to_string(pick(0, 1)) + "\">" + size +
           "<wp:wrapSquare wrapText=\"largest\"/><a:graphic><a:graphicData><wps:wsp><wps:spPr><a:prstGeom prst=\"ellipse\"/>"
           "<a:solidFill><a:schemeClr val=\"accent" + std::to_string(pick(1, 7)) + "\"><a:lumMod val=\"" +
           std::to_string(pick(0, 200000)) + "\"/></a:schemeClr></a:solidFill></wps:spPr><wps:txbx><w:txbxContent>" +
           inner + "</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>";
  }

  // depth_ carries the depth to drawing(), which is reached through runs() without an argument. It
  // is not put back after a nested block, so within one top-level block it can only grow, and the
  // next block(0) resets it.
  std::string block(int depth) {
    depth_ = depth;
    switch (pick(0, 7)) {
      case 0: return paragraph(runs(), "<w:pStyle w:val=\"Heading1\"/>");
      // Levels 9 to 12 and list 3 are defined nowhere, and numId 0 means no list, so the reader
      // meets dangling list references as well as good ones.
      case 1: return paragraph(runs(), "<w:numPr><w:ilvl w:val=\"" + std::to_string(pick(0, 12)) + "\"/><w:numId w:val=\"" +
                                           std::to_string(pick(0, 3)) + "\"/></w:numPr>");
      case 2: return table(depth);
      case 3: return paragraph(runs(), "<w:sectPr><w:type w:val=\"continuous\"/></w:sectPr>");
      case 4: return "<w:sdt><w:sdtContent>" + paragraph(runs()) + "</w:sdtContent></w:sdt>";
      case 5: return "<w:p/>";
      case 6: return paragraph(runs(), "<w:pStyle w:val=\"A\"/><w:spacing w:line=\"" + std::to_string(pick(-10, 600)) +
                                           "\" w:lineRule=\"exact\"/><w:ind w:hanging=\"360\"/>");
      default: return paragraph(runs());
    }
  }

  // Tables nest by their own argument, not by depth_: a cell may hold a further table while depth
  // is below 2, with a chance of one in six.
  std::string table(int depth) {
    std::string out = "<w:tbl><w:tblPr><w:tblW w:w=\"" + std::to_string(pick(0, 5000)) + "\" w:type=\"" +
                      (pick(0, 1) ? "pct" : "dxa") + "\"/></w:tblPr>";
    for (int r = pick(1, 4); r > 0; --r) {
      out += "<w:tr>";
      for (int c = pick(1, 4); c > 0; --c) {
        // Spans run from -2 to 200 in rows of at most four cells, so zero, negative and far too
        // wide spans all occur.
        out += "<w:tc><w:tcPr><w:gridSpan w:val=\"" + std::to_string(pick(-2, 200)) + "\"/><w:shd w:fill=\"" +
               (pick(0, 1) ? "1F3864" : "auto") + "\"/></w:tcPr>" + paragraph(runs()) +
               (depth < 2 && pick(0, 5) == 0 ? table(depth + 1) : std::string()) + "</w:tc>";
      }
      out += "</w:tr>";
    }
    return out + "</w:tbl>";
  }

  std::mt19937 random_;
  int depth_ = 0;
};

// Adds the content types part itself, so callers pass only the document's own parts.
testing::Bytes zip_of(const std::vector<std::pair<std::string, std::string>>& parts) {
  testing::ZipFixture zip;
  zip.add("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
  for (const auto& [name, text] : parts) zip.add(name, text);
  return zip.build();
}

void write_file(const std::filesystem::path& path, const testing::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Compares the start of the message only, as the rest may vary with the document. A refusal with a
// new opening has to be added here or the folder test fails.
bool is_known_refusal(const std::string& message) {
  for (const char* start : {"El archivo", "No se pudo leer el archivo", "Error al", "Nombre no válido", "La parte '",
                            "El documento ocupa", "No se encontró"}) {
    if (message.starts_with(start)) return true;
  }
  return false;
}

TEST(ModelSummary, FolderOfGeneratedAndMutatedDocuments) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("model_summary_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "nested");
  std::mt19937 random(1234);
  std::size_t written = 0;
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    auto parts = DocumentGenerator(seed).parts();
    write_file(folder / ("doc" + std::to_string(seed) + ".docx"), zip_of(parts));
    // Broken XML: truncated, or with markup characters and forged numbers dropped in.
    auto broken = parts;
    // Index 0 is word/document.xml. Only the copy is changed; parts stays intact for the damaged
    // container made further down.
    std::string& xml = broken[0].second;
    if (seed % 2 == 0) {
      // The new length may be 0 or the full size, so a file named broken can be empty XML or still
      // whole.
      xml.resize(std::uniform_int_distribution<std::size_t>(0, xml.size())(random));
    } else {
      // Each of the eight snippets goes in once, at a place drawn anew as the text grows.
      for (int i = 0; i < 8; ++i) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, xml.size() - 1)(random);
        const char* junk[] = {"<", ">", "&", "\"", "1e400", "-99999999999", "\xFF", "</w:p>"};
        xml.insert(at, junk[i]);
      }
    }
    write_file(folder / "nested" / ("broken" + std::to_string(seed) + ".docx"), zip_of(broken));
    // Damaged container bytes.
    testing::Bytes bytes = zip_of(parts);
    // XOR with a nonzero value always changes the byte, though a second hit on the same place
    // restores it.
    for (int i = 0; i < 6; ++i) bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)] ^= 0x5A;
    write_file(folder / ("damaged" + std::to_string(seed) + ".docx"), bytes);
    written += 3;
  }
  write_file(folder / "empty.docx", {});
  ++written;

  std::size_t generated_ok = 0;
  // A mutated file may either read or be refused; both count as correct. Only the intact files
  // have names starting with "doc", which lets the callback count them.
  const FolderSummary summary = summarize_folder(folder, [&](const std::filesystem::path& path, const Result<std::string>& r) {
    const std::string name = path.filename().string();
    if (r) {
      EXPECT_NE(r->find("page: "), std::string::npos) << name;
      if (name.starts_with("doc")) ++generated_ok;
    } else {
      EXPECT_TRUE(is_known_refusal(r.message())) << name << ": " << r.message();
    }
  });
  // Forty seeds with three files each, plus the empty one, make 121. Forty of them lie in the
  // nested folder, so the count also proves the recursion.
  EXPECT_EQ(summary.documents, written);
  EXPECT_EQ(generated_ok, 40u);  // every intact document reads
  std::filesystem::remove_all(folder);
}

TEST(ModelSummary, DescribesOneDocument) {
  const auto parts = DocumentGenerator(7).parts();
  auto summary = summarize_docx(zip_of(parts));
  ASSERT_TRUE(summary) << summary.message();
  EXPECT_NE(summary->find("paragraphs: "), std::string::npos);
  EXPECT_NE(summary->find("tables: "), std::string::npos);
  auto refused = summarize_docx(testing::bytes_of("PK"));
  // Asserted rather than expected, since the message below is meaningful only for a refused
  // result.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "El archivo proporcionado está vacío o es demasiado pequeño.");
}

}  // namespace
}  // namespace docx

/*
 * Builds each built-in document, opens its bytes with the ordinary package reader and searches the
 * XML of single parts for exact fragments. Two helpers do the opening and the part lookup, so the
 * tests only state what the markup must contain. A change of attribute order or escaping in the
 * generated XML can therefore fail a test even when the page would look the same.
 */
#include "session/sample_documents.h"

#include <gtest/gtest.h>

#include "package/package.h"

namespace docx {
namespace {

// An absent part reads as "(missing)", so a search for required markup in it fails as an ordinary
// expectation and the test goes on.
std::string part(const Package& package, std::string_view name) {
  auto text = package.part_text(name);
  return text ? std::string(*text) : "(missing)";
}

Package open_ok(const Result<Bytes>& bytes) {
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.message());
  auto package = open_package(*bytes, PackageLimits{});
  EXPECT_TRUE(package) << (package ? "" : package.message());
  return std::move(package).value();
}

// Sizes are in twips, 1440 to the inch: 12240 by 15840 is 8.5 by 11 inches, and 20160 is 14
// inches. The rows mix case and surrounding spaces on purpose.
TEST(SampleDocuments, PaperSizeNames) {
  const struct {
    std::optional<std::string_view> name;
    int width, height;
  } sizes[] = {
      {std::nullopt, 11906, 16838}, {"", 11906, 16838},      {" A4 ", 11906, 16838}, {" Carta ", 12240, 15840},
      {"letter", 12240, 15840},     {"LEGAL", 12240, 20160}, {"oficio", 12240, 20160},
  };
  for (const auto& s : sizes) {
    auto size = paper_size_named(s.name);
    ASSERT_TRUE(size) << s.name.value_or("(absent)");
    EXPECT_EQ(size->width_twips, s.width);
    EXPECT_EQ(size->height_twips, s.height);
  }
  // The message quotes the name after trimming and lower-casing, which is why A3 comes back as
  // 'a3'.
  EXPECT_EQ(paper_size_named("  A3\t").message(), "Unknown page size 'a3': use a4, letter or legal");
  // The builder hands on the error of the size lookup unchanged.
  EXPECT_EQ(build_blank_docx("tabloide").message(), "Unknown page size 'tabloide': use a4, letter or legal");
}

TEST(SampleDocuments, BlankHasFivePartsAndTheChosenPage) {
  const Package blank = open_ok(build_blank_docx(" Carta "));
  EXPECT_EQ(blank.part_order(), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels",
                                                          "word/_rels/document.xml.rels", "word/styles.xml",
                                                          "word/document.xml"}));
  const std::string document = part(blank, "word/document.xml");
  // rfind from position 0 can match only at the start, so the XML declaration has to be the very
  // first bytes of the part.
  EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0), 0u);
  EXPECT_NE(document.find("<w:body><w:p/><w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"), std::string::npos);
  EXPECT_NE(document.find("w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/><w:cols w:space=\"708\"/>"),
            std::string::npos);
  const std::string styles = part(blank, "word/styles.xml");
  EXPECT_NE(styles.find("<w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/>"), std::string::npos);
  EXPECT_NE(styles.find("w:styleId=\"Tablanormal\""), std::string::npos);
  EXPECT_EQ(styles.find("Titulo"), std::string::npos);
  EXPECT_NE(part(blank, "word/_rels/document.xml.rels").find("Target=\"styles.xml\""), std::string::npos);
}

TEST(SampleDocuments, SampleHoldsMarkersStylesAndTables) {
  const Package sample = open_ok(build_sample_docx());
  EXPECT_EQ(sample.part_order().size(), 5u);
  const std::string document = part(sample, "word/document.xml");
  for (std::string_view marker : {"{{CIUDAD}}", "{{FECHA_CONTRATO}}", "{{NOMBRE_CLIENTE}}", "{{NOMBRE_PROVEEDOR}}",
                                  "{{NOMBRE_PROYECTO}}", "{{VALOR_PROYECTO}}"}) {
    // The closing tag right after the marker shows that the marker's end is not split off into
    // another run.
    EXPECT_NE(document.find(std::string(marker) + "</w:t>"), std::string::npos) << marker;
  }
  EXPECT_NE(document.find("<w:r><w:rPr><w:b/><w:color w:val=\"0284C7\"/></w:rPr><w:t xml:space=\"preserve\">"
                          "{{CIUDAD}}</w:t></w:r>"),
            std::string::npos);
  // An ampersand must be escaped in XML text, while the double quotes in the next check may stand
  // as they are.
  EXPECT_NE(document.find("Fase 3: Interfaz &amp; QA"), std::string::npos);
  EXPECT_NE(document.find("(en adelante \"El Cliente\")"), std::string::npos);
  EXPECT_NE(document.find("<w:tblHeader/>"), std::string::npos);
  EXPECT_NE(document.find(std::string(30, '_') + "</w:t>"), std::string::npos);
  EXPECT_NE(document.find("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"), std::string::npos);
  const std::string styles = part(sample, "word/styles.xml");
  for (std::string_view id : {"Titulo", "Subtitulo", "Ttulo1", "TablaContrato"}) {
    EXPECT_NE(styles.find("w:styleId=\"" + std::string(id) + "\""), std::string::npos) << id;
  }
  EXPECT_NE(styles.find("<w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/>"), std::string::npos);
  // The same bytes every time: the sample is a fixed document.
  EXPECT_EQ(*build_sample_docx(), *build_sample_docx());
}

}  // namespace
}  // namespace docx

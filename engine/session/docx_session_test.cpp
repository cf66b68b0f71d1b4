/*
 * Opens sessions on small packages built in memory and compares their answers as JSON or plain
 * text. The helpers build on each other: p and table write body XML, document wraps it, open_body
 * zips it with further parts and open_ok opens the result. The tests then go through the session's
 * public calls, so the key order and number format in the expected strings are part of what is
 * checked. A package holds just the parts its test needs, in one case word/document.xml alone.
 */
#include "session/docx_session.h"

#include <gtest/gtest.h>

#include "package/testing/zip_parts.h"

namespace docx {
namespace {

constexpr std::string_view kNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

using testing::zip_of;

std::string document(std::string_view body) {
  return "<w:document " + std::string(kNs) + "><w:body>" + std::string(body) + "</w:body></w:document>";
}

std::string p(std::string_view text) { return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>"; }

std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::string out = "<w:tbl>";
  for (const auto& row : rows) {
    out += "<w:tr>";
    for (const auto& cell : row) out += "<w:tc>" + p(cell) + "</w:tc>";
    out += "</w:tr>";
  }
  return out + "</w:tbl>";
}

std::unique_ptr<DocxSession> open_ok(const Bytes& bytes) {
  auto session = DocxSession::open(bytes);
  EXPECT_TRUE(session) << (session ? "" : session.message());
  return std::move(session).value();
}

std::unique_ptr<DocxSession> open_body(std::string_view body,
                                       std::vector<std::pair<std::string, std::string>> extra = {}) {
  extra.insert(extra.begin(), {"word/document.xml", document(body)});
  return open_ok(zip_of(extra));
}

// A failure becomes text that begins with (failed), so a comparison shows the message instead of
// reading a value that is not there.
std::string ok(const Result<std::string>& result) { return result ? *result : "(failed) " + result.message(); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

TEST(DocxSession, BlankPageReadsAsOneNormalCalibriParagraph) {
  auto session = std::move(DocxSession::open_blank(" Carta ")).value();
  const std::string elements = ok(session->document_elements_json());
  // rfind with position 0 can match only at the very start, so a result of 0 means the answer
  // begins with the given string. The tests below use the same form where the rest of the answer
  // does not matter.
  EXPECT_EQ(elements.rfind(R"([{"type":"paragraph","index":0,"text":"","style":"Normal",)", 0), 0u) << elements;
  EXPECT_TRUE(contains(elements, R"("font_size":11.0,"font_family":"Calibri")")) << elements;
  const std::string stats = ok(session->stats_json());
  EXPECT_EQ(stats.rfind(R"({"paragraph_count":1,"table_count":0,"word_count":0,"char_count":0,"files_in_zip":)"
                        R"(["[Content_Types].xml","_rels/.rels","word/_rels/document.xml.rels","word/styles.xml",)"
                        R"("word/document.xml"],"original_size_bytes":)",
                        0),
            0u)
      << stats;
  // The size was asked for as " Carta ", so the blanks around the name are ignored. Letter paper
  // is 8.5 by 11 inches, which at 96 pixels to the inch is 816 by 1056, and the top margin of 96
  // is one inch.
  EXPECT_TRUE(contains(stats, R"("background_color":"FFFFFF","has_background_image":false,"page_setup":{"width":816.0,)"
                              R"("height":1056.0,"orientation":"portrait","margin_top":96.0,)"))
      << stats;
  EXPECT_TRUE(contains(stats, R"("header_footer":{"header_text":"","footer_text":"","has_header":false,)"
                              R"("has_footer":false,"header_image_data_url":null,"header_images":[],)"
                              R"("footer_images":[],"header":[],"footer":[],"first_header":null,)"
                              R"("first_footer":null},"bg_image_data_url":null})"))
      << stats;
  EXPECT_EQ(session->undo(), R"({"done":false,"selection":null})");
  EXPECT_EQ(session->redo(), R"({"done":false,"selection":null})");
  EXPECT_FALSE(session->can_undo());
  EXPECT_EQ(DocxSession::open_blank("A3").message(), "Unknown page size 'a3': use a4, letter or legal");
}

TEST(DocxSession, SampleHasTwoTablesAndARepeatingHeaderRow) {
  auto session = std::move(DocxSession::open_sample()).value();
  const std::string stats = ok(session->stats_json());
  EXPECT_TRUE(contains(stats, R"("table_count":2,)")) << stats;
  // A4 is 11906 by 16838 twips, and at 15 twips to the pixel that gives 793.73 by 1122.53.
  EXPECT_TRUE(contains(stats, R"("width":793.7333333333333,"height":1122.5333333333333,)")) << stats;
  EXPECT_TRUE(contains(ok(session->tables_json()), R"("is_header":true,)"));
  const std::string text = ok(session->raw_text());
  EXPECT_EQ(text.rfind("CONTRATO DE PRESTACIÓN DE SERVICIOS\n\nDocumento generado", 0), 0u) << text;
  // A table row becomes one line with its cells joined by bars, set off by blank lines just as a
  // paragraph is.
  EXPECT_TRUE(contains(text, "\n\nHito / Fase | Descripción del Entregable | Plazo Estimado | Valor / Importe\n\n"
                             "Fase 1: Arquitectura | "));
  EXPECT_TRUE(contains(text, "Fase 3: Interfaz & QA | "));
}

TEST(DocxSession, PlainTextParagraphsAndElementsOfABodyWithATable) {
  auto session = open_body("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>  Informe </w:t></w:r></w:p>"
                           "<w:p/>" +
                           table({{"Nombre", "Edad"}, {"Ana", "30"}}) + p("Fin"));
  // The blanks around Informe are dropped, and the empty paragraph leaves no gap of its own.
  EXPECT_EQ(ok(session->raw_text()), "Informe\n\nNombre | Edad\n\nAna | 30\n\nFin");
  const std::string paragraphs = ok(session->paragraphs_json());
  EXPECT_TRUE(contains(paragraphs, R"([{"index":0,)"));
  EXPECT_TRUE(contains(paragraphs, R"(},{"index":1,)"));
  // Cell paragraphs take numbers from the same count: 0 is Informe, 1 the empty paragraph and 2 to
  // 5 the four cells, so Fin is 6. The list itself leaves the cells out, which is why it jumps
  // from 1 to 6.
  EXPECT_TRUE(contains(paragraphs, R"(},{"index":6,"text":"Fin")")) << paragraphs;
  EXPECT_FALSE(contains(paragraphs, R"("text":"Ana")"));
  const std::string elements = ok(session->document_elements_json());
  // Tables have a count of their own, so this one is 0 although two paragraphs stand before it.
  EXPECT_TRUE(contains(elements, R"({"type":"table","index":0,"rows":[["Nombre","Edad"],["Ana","30"]],)"));
  EXPECT_TRUE(contains(elements, R"("paragraphs":[{"index":4,"text":"Ana",)")) << elements;
  const std::string stats = ok(session->stats_json());
  // The three paragraphs are those of the body, the empty one included; cells are left out of that
  // count but add to words and characters. Characters are counted untrimmed: 10 for Informe with
  // its three blanks, then 6 + 4 + 3 + 2 + 3, which makes 28.
  EXPECT_TRUE(contains(stats, R"({"paragraph_count":3,"table_count":1,"word_count":6,"char_count":28,)")) << stats;
}

TEST(DocxSession, HeaderAndFooterParagraphsAreListedOncePerPart) {
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId7\" Type=\"x/header\" Target=\"header1.xml\"/>"
      "<Relationship Id=\"rId8\" Type=\"x/footer\" Target=\"footer1.xml\"/></Relationships>";
  // rId7 serves as both the default and the first-page header, which is how one part comes to be
  // used twice; titlePg turns the separate first page on.
  auto session = open_body(
      p("Cuerpo") +
          "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId7\"/>"
          "<w:headerReference w:type=\"first\" r:id=\"rId7\"/><w:footerReference w:type=\"default\" r:id=\"rId8\"/>"
          "<w:titlePg/></w:sectPr>",
      {{"word/_rels/document.xml.rels", rels},
       {"word/header1.xml", "<w:hdr " + std::string(kNs) + ">" + p("Encabezado") + "</w:hdr>"},
       {"word/footer1.xml", "<w:ftr " + std::string(kNs) + ">" + p("Pie") + table({{"celda"}}) + "</w:ftr>"}});
  const std::string json = ok(session->header_footer_paragraphs_json());
  // footer1.xml is slot 0 and header1.xml slot 1; the header part used twice is written once.
  EXPECT_NE(json.find(R"("index":33619968,)"), std::string::npos) << json;
  // The same first and last hit means a single entry. The number is 33554432 + 65536 x slot +
  // position in the part: slot 1 with paragraph 0 gives 33619968, and the second paragraph of slot
  // 0 gives 33554433.
  EXPECT_EQ(json.find(R"("index":33619968,)"), json.rfind(R"("index":33619968,)")) << json;
  EXPECT_TRUE(contains(json, R"("page_break_before":false,"part_slot":1,)")) << json;
  EXPECT_TRUE(contains(json, R"("index":33554433,)")) << json;  // the footer's cell paragraph
  EXPECT_FALSE(contains(json, R"("images")"));
  EXPECT_EQ(json.rfind(R"([{"align":"left",)", 0), 0u) << json;
  const std::string stats = ok(session->stats_json());
  EXPECT_TRUE(contains(stats, R"("header_text":"Encabezado","footer_text":"Pie celda","has_header":true,)")) << stats;
  EXPECT_TRUE(contains(stats, R"("first_header":[{"type":"paragraph","index":33619968,)")) << stats;
  // titlePg is set, but the footer is referenced only as the default one, so the first page has no
  // footer of its own to list.
  EXPECT_TRUE(contains(stats, R"("first_footer":null})")) << stats;
}

TEST(DocxSession, HeaderAndFooterParagraphsIncludeEverySectionsPartsAndTheNotes) {
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"x/header\" Target=\"header1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"x/header\" Target=\"header2.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"x/footnotes\" Target=\"footnotes.xml\"/></Relationships>";
  // A sectPr inside a paragraph ends the first section there, while the one at the end of the body
  // belongs to the last section, so each header sits in a different section.
  auto session = open_body(
      "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/></w:sectPr></w:pPr>"
      "<w:r><w:t>Uno</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>" +
          p("Dos") + "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/></w:sectPr>",
      {{"word/_rels/document.xml.rels", rels},
       {"word/header1.xml", "<w:hdr " + std::string(kNs) + ">" + p("Primera sección") + "</w:hdr>"},
       {"word/header2.xml", "<w:hdr " + std::string(kNs) + ">" + p("Segunda sección") + "</w:hdr>"},
       {"word/footnotes.xml", "<w:footnotes " + std::string(kNs) + "><w:footnote w:id=\"1\">" + p("La nota") +
                                  "</w:footnote></w:footnotes>"}});
  const std::string json = ok(session->header_footer_paragraphs_json());
  EXPECT_TRUE(contains(json, R"("text":"Segunda sección")")) << json;
  EXPECT_TRUE(contains(json, R"("text":"Primera sección")")) << "the first section's header shows on its pages";
  // The note's paragraph gets 1073741824, two to the power 30, which keeps it apart from the
  // header and footer numbers near 33554432.
  EXPECT_TRUE(contains(json, R"("index":1073741824,)")) << json;
  EXPECT_TRUE(contains(json, R"("text":"La nota")")) << json;
}

TEST(DocxSession, PicturesAndCaretAnswerFromTheLastLayoutOnly) {
  const std::string drawing =
      "<w:p><w:r><w:t>Logo </w:t></w:r><w:r><w:drawing><wp:inline><wp:extent cx=\"952500\" cy=\"476250\"/>"
      "<wp:docPr id=\"3\" descr=\"logo\"/><a:graphic><a:graphicData><a:blip r:embed=\"rId4\"/></a:graphicData>"
      "</a:graphic></wp:inline></w:drawing></w:r></w:p>";
  // The length is passed because the data holds zero bytes; a string built from the bare literal
  // would end at the first of them.
  const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06"
      "\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\xfc\xcf\xc0\x50\x0f\x00\x04\x85"
      "\x01\x80\x84\xa9\x8c\x21\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      70);
  auto session = open_body(
      p("uno") + table({{"a"}}) + drawing,
      {{"word/_rels/document.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId4\" Type=\"x/image\" Target=\"media/image1.png\"/></Relationships>"},
       {"word/media/image1.png", png}});
  // At 9525 EMU to the pixel, 952500 by 476250 is 100 by 50. The offset is 5 because the picture
  // follows the five characters of "Logo ", and the paragraph is 2 because the table's cell took
  // 1. bounds is null as nothing has been laid out yet.
  EXPECT_EQ(ok(session->image_list_json()),
            R"([{"alt":"logo","anchored":false,"behind_text":false,"bounds":null,"dist_bottom":0.0,)"
            R"("dist_left":0.0,"dist_right":0.0,"dist_top":0.0,"doc_pr_id":3,"h_align":null,"h_offset":0.0,)"
            R"("h_relative":"column","height":50.0,"index":0,"kind":"picture","offset":5,"paragraph":2,)"
            R"("shape":null,"text":"","v_align":null,"v_offset":0.0,"v_relative":"paragraph","width":100.0,)"
            R"("wrap":"inline","wrap_polygon":null,"wrap_side":"bothSides","z_order":0}])");
  // The document is open but not laid out, and these calls must say so with null or an empty list,
  // not start a layout themselves.
  EXPECT_EQ(session->caret_box_json(0, 0, nullptr, std::nullopt), "null");
  EXPECT_EQ(session->selection_rects_json({0, 0}, {0, 2}, nullptr, std::nullopt), "[]");
  EXPECT_EQ(session->hit_test_json(1, 100, 100, nullptr, false), "null");
  ASSERT_TRUE(session->canvas_layout_json(layout::CanvasLayoutRequest{}));
  const std::string listed = ok(session->image_list_json());
  EXPECT_TRUE(contains(listed, R"("bounds":{"height":50.0,"page":1,"width":100.0,)")) << listed;
  EXPECT_EQ(session->caret_box_json(0, 0, nullptr, std::nullopt).rfind(R"({"page":1,)", 0), 0u);
  EXPECT_EQ(session->hit_test_json(0, 100, 100, nullptr, false), "null");  // page 0 matches no page
  EXPECT_EQ(session->selection_rects_json({0, 0}, {0, 2}, nullptr, std::nullopt).rfind(R"([{"page":1,)", 0), 0u);
}

TEST(DocxSession, UndoRedoRestoreThePartAndTheModelAndSessionsAreIndependent) {
  const Bytes bytes = zip_of({{"word/document.xml", document(p("Hola"))}});
  auto first = open_ok(bytes);
  auto second = open_ok(bytes);
  const std::string before = ok(first->document_elements_json());
  {
    auto call = first->package().begin_edit(R"({"anchor":{"paragraph":0,"offset":0},"focus":{"paragraph":0,"offset":0}})");
    // set_part replaces the XML without going through the model, yet raw_text must show the new
    // text just below, so the model has to notice the changed part by itself.
    ASSERT_TRUE(first->package().set_part("word/document.xml", document(p("Adiós"))));
    call.succeed();
  }
  EXPECT_TRUE(contains(ok(first->raw_text()), "Adiós"));
  EXPECT_TRUE(first->can_undo());
  EXPECT_EQ(ok(second->document_elements_json()), before);
  EXPECT_FALSE(second->can_undo());
  // The selection handed to begin_edit comes back as a string and not as an object, hence the
  // escaped quotes.
  EXPECT_EQ(first->undo(), R"({"done":true,"selection":"{\"anchor\":{\"paragraph\":0,\"offset\":0},)"
                           R"(\"focus\":{\"paragraph\":0,\"offset\":0}}"})");
  EXPECT_EQ(ok(first->document_elements_json()), before);
  EXPECT_TRUE(first->can_redo());
  EXPECT_EQ(first->redo().rfind(R"({"done":true,)", 0), 0u);
  EXPECT_EQ(ok(first->raw_text()), "Adiós");
  // Export and reopen: the same model.
  auto reopened = open_ok(*first->export_bytes());
  EXPECT_EQ(ok(reopened->document_elements_json()), ok(first->document_elements_json()));
}

}  // namespace
}  // namespace docx

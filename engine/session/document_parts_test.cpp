// Packages and markup as Word writes them that the generated documents never contain: a main
// part under another name, moved text and tracked section changes.
#include <gtest/gtest.h>

#include <map>

#include "edit/find_replace.h"
#include "edit/text_edit.h"
#include "model/testing/model_fixture.h"
#include "package/testing/zip_fixture.h"
#include "session/docx_session.h"

namespace docx {
namespace {

using testing::kWordNamespaces;

// Left open on purpose: each user appends its Relationship elements and the closing tag.
constexpr std::string_view kPackageRelationshipsStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

// Parts go into the archive in list order. Names must differ, because the zip reader refuses
// duplicates.
Bytes zip_of(const std::vector<std::pair<std::string, std::string>>& parts) {
  testing::ZipFixture zip;
  for (const auto& [name, text] : parts) zip.add(name, text);
  return zip.build();
}

// The body may use only the prefixes that kWordNamespaces declares, since nothing else on the root
// element binds any.
std::string document(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document " + std::string(kWordNamespaces) +
         "><w:body>" + std::string(body) + "</w:body></w:document>";
}

// Puts the failure message where the text would be, so a failed call shows its reason in the
// comparison instead of throwing from value().
std::string ok(const Result<std::string>& result) { return result ? *result : "(failed) " + result.message(); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A missing part gives an empty string, so a following contains check fails normally instead of
// reading an absent value.
std::string part_text(const Package& package, std::string_view name) {
  auto text = package.part_text(name);
  return text ? std::string(*text) : std::string();
}

// A 1×1 PNG.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06"
    "\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\xfc\xcf\xc0\x50\x0f\x00\x04\x85"
    "\x01\x80\x84\xa9\x8c\x21\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

// Word names its main part after the template it came from at times (document2.xml), and
// relates styles and pictures to it; nothing may assume word/document.xml.
std::vector<std::pair<std::string, std::string>> renamed_main_part() {
  // The picture is tied to its file by rId7, which the main part's relationships map to
  // media/logo.png. Its extent is in EMU, 9525 to a pixel at 96 px per inch, so 952500 by 476250
  // is 100 by 50 px.
  const std::string picture =
      "<w:p><w:r><w:t xml:space=\"preserve\">Logo </w:t></w:r><w:r><w:drawing><wp:inline>"
      "<wp:extent cx=\"952500\" cy=\"476250\"/><wp:docPr id=\"3\" descr=\"logo\"/><a:graphic><a:graphicData>"
      "<a:blip r:embed=\"rId7\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
  // The package relationship uses an absolute target, while those of the main part are relative to
  // word/. The relationships file must carry the main part's name, document2.xml.rels, to belong
  // to it.
  return {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" "
       "ContentType=\"image/png\"/><Override PartName=\"/word/document2.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
       "<Override PartName=\"/word/styles2.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>"},
      {"_rels/.rels",
       std::string(kPackageRelationshipsStart) +
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "officeDocument\" Target=\"/word/document2.xml\"/></Relationships>"},
      {"word/document2.xml",
       document("<w:p><w:pPr><w:pStyle w:val=\"Titulo\"/></w:pPr><w:r><w:t>Hola</w:t></w:r></w:p>" + picture)},
      {"word/_rels/document2.xml.rels",
       std::string(kPackageRelationshipsStart) +
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "styles\" Target=\"styles2.xml\"/><Relationship Id=\"rId7\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
           "Target=\"media/logo.png\"/></Relationships>"},
      {"word/styles2.xml",
       "<w:styles " + std::string(kWordNamespaces) +
           "><w:style w:type=\"paragraph\" w:styleId=\"Titulo\"><w:name w:val=\"Título propio\"/>"
           "<w:rPr><w:b/><w:sz w:val=\"48\"/></w:rPr></w:style></w:styles>"},
      {"word/media/logo.png", kPng},
  };
}

// Follows the renamed main part through a whole session: opening, layout, typing, adding a
// picture, export and reopening. A fixed path anywhere along the way would lose the style or the
// picture, or create a second main part.
TEST(DocumentParts, MainPartIsTheOneThePackageRelationshipNames) {
  auto opened = DocxSession::open(zip_of(renamed_main_part()));
  ASSERT_TRUE(opened) << opened.message();
  // The session belongs to opened, which therefore has to outlive this reference.
  DocxSession& session = **opened;
  EXPECT_EQ(session.package().document_part(), "word/document2.xml");
  // Paragraphs are separated by a blank line. The picture adds no text, and the space after "Logo"
  // is not in the result.
  EXPECT_EQ(ok(session.raw_text()), "Hola\n\nLogo");

  // Styles come from the part the main part relates to: 24 pt bold is 32 px, weight 700.
  const std::string layout = ok(session.canvas_layout_json(layout::CanvasLayoutRequest{}));
  EXPECT_TRUE(contains(layout, R"("text":"Hola",)")) << layout;
  // w:sz counts half points: 48 is 24 pt, and 24 × 96 / 72 = 32.
  EXPECT_TRUE(contains(layout, R"("font_size":32.0,)")) << layout;
  EXPECT_TRUE(contains(layout, R"("font_weight":"700",)")) << layout;
  // The picture resolves through the main part's own relationships.
  EXPECT_TRUE(contains(layout, R"("data_url":"data:image/png;base64,)")) << layout;

  // Edits and new pictures land in that part and its relationships; no second main part appears.
  edit::TextEdit typed{{0, 0}, {0, 0}, "¡", std::nullopt, false};
  // Start and end are the same position, so nothing is replaced and the character goes in front of
  // "Hola".
  ASSERT_TRUE(edit::edit_text(session.package(), session.model(), session.typing(), typed));
  ASSERT_TRUE(session.package().add_media_part(Bytes(kPng.begin(), kPng.end()), MediaKind::png));
  // Both the part and its relationships are checked, since writing either under the usual name
  // would leave a stray file in the package.
  EXPECT_FALSE(session.package().has_part("word/document.xml"));
  EXPECT_FALSE(session.package().has_part("word/_rels/document.xml.rels"));
  // The new target is relative to word/, like that of the existing logo.png.
  EXPECT_TRUE(contains(part_text(session.package(), "word/_rels/document2.xml.rels"), "Target=\"media/image1.png\""));

  // Reopening the exported bytes shows that the edit reached the saved package and not just the
  // model in memory.
  auto bytes = session.export_bytes();
  ASSERT_TRUE(bytes);
  auto reopened = DocxSession::open(*bytes);
  ASSERT_TRUE(reopened) << reopened.message();
  EXPECT_EQ(ok((*reopened)->raw_text()), "¡Hola\n\nLogo");
}

// Covers both outcomes when the relationship leads nowhere: an error if word/document.xml is
// missing as well, and that part's text if it is there.
TEST(DocumentParts, MissingMainPartIsNamedInTheMessage) {
  // The relationship names a part that is not there and there is no usual one to fall back on.
  auto parts = renamed_main_part();
  // Only the part itself goes; the package relationship and the content type override still name
  // it.
  std::erase_if(parts, [](const auto& part) { return part.first == "word/document2.xml"; });
  auto opened = DocxSession::open(zip_of(parts));
  ASSERT_FALSE(opened);
  // The message names the usual part, not the document2.xml that the relationship asked for.
  EXPECT_EQ(opened.message(), "El archivo no es un documento DOCX válido (falta 'word/document.xml').");

  // A stale relationship beside the usual part: the usual part opens.
  parts.push_back({"word/document.xml", document("<w:p><w:r><w:t>Usual</w:t></w:r></w:p>")});
  // The list still holds the stale relationship, so this opens only because the usual part is
  // tried as well.
  auto fallback = DocxSession::open(zip_of(parts));
  ASSERT_TRUE(fallback) << fallback.message();
  EXPECT_EQ(ok((*fallback)->raw_text()), "Usual");
}

// A damaged part that the page needs is reported when the document is opened, by name and
// byte offset; damage in a part only kept along (custom XML) does not stop opening.
TEST(DocumentParts, DamagedPartsAreReportedWhenOpening) {
  // Targets are relative to word/, so the second one climbs out to customXml/item1.xml. The body
  // used below has no header reference, which means the relationship alone is enough for the
  // header to be checked.
  const std::string rels =
      std::string(kPackageRelationshipsStart) +
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "header\" Target=\"header1.xml\"/><Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml\" "
      "Target=\"../customXml/item1.xml\"/></Relationships>";
  const std::string good_body = "<w:p><w:r><w:t>Texto</w:t></w:r></w:p>";
  struct Case {
    const char* what;
    std::string part;
    std::string text;
    std::string message;  // empty: the document opens
  };
  // Keeps everything before the closing tag of the text, so the input ends inside w:t and the
  // error offset is the length of what is left.
  const std::string cut = document(good_body).substr(0, document(good_body).find("</w:t>"));
  // w:style is never closed, so the parser meets </w:styles> while expecting another end tag. The
  // offset expected is where that tag starts.
  const std::string crossed = "<w:styles " + std::string(kWordNamespaces) + "><w:style></w:styles>";
  // Two elements are open when the input ends; the innermost, w:p, is the one the message names.
  const std::string unclosed = "<w:hdr " + std::string(kWordNamespaces) + "><w:p>";
  // Builds the message up to the parser's own words. Each case appends those words and the closing
  // parenthesis, with an offset computed from its text instead of a fixed number.
  const auto at = [](std::size_t offset) { return "no es XML bien formado (byte " + std::to_string(offset) + ": "; };
  const Case cases[] = {
      {"cut short", "word/document.xml", cut,
       "la parte 'word/document.xml' " + at(cut.size()) + "element <w:t> is not closed)."},
      {"crossed tags", "word/styles.xml", crossed,
       "la parte 'word/styles.xml' " + at(crossed.find("</w:styles>")) + "unexpected end tag </w:styles>)."},
      {"related header", "word/header1.xml", unclosed,
       "la parte 'word/header1.xml' " + at(unclosed.size()) + "element <w:p> is not closed)."},
      {"not UTF-8", "word/document.xml", document("<w:p><w:r><w:t>caf\xe9</w:t></w:r></w:p>"), "no contiene UTF-8"},
      {"custom XML", "customXml/item1.xml", "<datos><sin-cerrar>", ""},
  };
  // Every case starts from a complete, sound package and damages one part, so the error can only
  // come from that part.
  for (const Case& c : cases) {
    std::map<std::string, std::string> parts = {{"word/document.xml", document(good_body)},
                                                {"word/_rels/document.xml.rels", rels},
                                                {"word/styles.xml", "<w:styles " + std::string(kWordNamespaces) + "/>"},
                                                {"word/header1.xml", "<w:hdr " + std::string(kWordNamespaces) + "/>"},
                                                {"customXml/item1.xml", "<datos/>"}};
    // Assigning by key replaces the sound version; adding a second entry with the same name would
    // be refused as a duplicate.
    parts[c.part] = c.text;
    auto opened = DocxSession::open(zip_of({parts.begin(), parts.end()}));
    if (c.message.empty()) {
      ASSERT_TRUE(opened) << c.what << ": " << opened.message();
      EXPECT_EQ(ok((*opened)->raw_text()), "Texto") << c.what;
      continue;
    }
    ASSERT_FALSE(opened) << c.what;
    // The general opening phrase is required for every part but the main one, whose failures may
    // be worded differently.
    EXPECT_TRUE(opened.message().starts_with("No se puede abrir el documento: ") || c.part == "word/document.xml")
        << opened.message();
    EXPECT_TRUE(contains(opened.message(), c.message)) << c.what << ": " << opened.message();
    // The part name must also be in the error's own field, for callers that don't parse the
    // message. An unset field compares unequal to any name, so it fails here too.
    EXPECT_EQ(opened.error().part, c.part) << c.what;
  }
}

// Word's tracked move: the text stays in the file twice, once as moved away (w:moveFrom)
// and once where it went (w:moveTo). Only the second is content.
TEST(DocumentParts, MovedAwayTextIsNotContent) {
  // The first paragraph has three runs, "Antes ", the moved-away "movido " and "final"; the second
  // holds only the text at its new place. The section properties close the body.
  const std::string body =
      "<w:p><w:r><w:t xml:space=\"preserve\">Antes </w:t></w:r><w:moveFromRangeStart w:id=\"1\" w:author=\"Ana\" "
      "w:date=\"2026-01-01T00:00:00Z\" w:name=\"move1\"/><w:moveFrom w:id=\"2\" w:author=\"Ana\" "
      "w:date=\"2026-01-01T00:00:00Z\"><w:r><w:t xml:space=\"preserve\">movido </w:t></w:r></w:moveFrom>"
      "<w:moveFromRangeEnd w:id=\"1\"/><w:r><w:t>final</w:t></w:r></w:p>"
      "<w:p><w:moveToRangeStart w:id=\"3\" w:author=\"Ana\" w:date=\"2026-01-01T00:00:00Z\" w:name=\"move1\"/>"
      "<w:moveTo w:id=\"4\" w:author=\"Ana\" w:date=\"2026-01-01T00:00:00Z\"><w:r><w:t>movido</w:t></w:r>"
      "</w:moveTo><w:moveToRangeEnd w:id=\"3\"/></w:p>"
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>";
  auto opened = DocxSession::open(zip_of({{"word/document.xml", document(body)}}));
  ASSERT_TRUE(opened) << opened.message();
  DocxSession& session = **opened;

  // "Antes " brings its own space, so leaving out the moved run joins the other two as "Antes
  // final".
  EXPECT_EQ(ok(session.raw_text()), "Antes final\n\nmovido");
  // Antes, final and movido make three; counting the moved-away copy would give four.
  EXPECT_TRUE(contains(ok(session.stats_json()), R"("word_count":3,)")) << ok(session.stats_json());
  const std::string layout = ok(session.canvas_layout_json(layout::CanvasLayoutRequest{}));
  // The runs on either side of the move are laid out as one piece of text, although markup stands
  // between them in the file.
  EXPECT_TRUE(contains(layout, R"("text":"Antes final",)")) << layout;

  // Search finds the text where it went only, and typing beside the moved-away run keeps it.
  const std::string replaced = ok(edit::find_and_replace(session.package(), "movido", "llevado", true, false));
  // Replacing the moved-away copy too would make this 2.
  EXPECT_TRUE(contains(replaced, R"("occurrences_replaced":1,)")) << replaced;
  EXPECT_EQ(ok(session.raw_text()), "Antes final\n\nllevado");
  // Offset 6 is just after "Antes ", exactly where the moved-away run sits in the markup. That run
  // takes up no offsets, so the insertion gives "Antes muy final".
  edit::TextEdit typed{{0, 6}, {0, 6}, "muy ", std::nullopt, false};
  auto caret = edit::edit_text(session.package(), session.model(), session.typing(), typed);
  ASSERT_TRUE(caret) << caret.message();
  EXPECT_EQ(ok(session.raw_text()), "Antes muy final\n\nllevado");
  // The moved-away run must survive both the replacement and the typing unchanged, with its id,
  // author, date and original word, or the tracked move would be damaged in the saved file.
  EXPECT_TRUE(contains(part_text(session.package(), "word/document.xml"),
                       "<w:moveFrom w:id=\"2\" w:author=\"Ana\" w:date=\"2026-01-01T00:00:00Z\"><w:r><w:t "
                       "xml:space=\"preserve\">movido </w:t></w:r></w:moveFrom>"));
}

// A tracked section change keeps the page as it was before the change inside the section
// properties; the page shown is the current one.
TEST(DocumentParts, TrackedSectionChangeShowsTheCurrentPage) {
  // The old settings are a second w:sectPr nested in the current one, so a search through all
  // descendants would meet two page sizes and two sets of margins. Each checked old value differs
  // from the current one, so picking up the wrong set shows in the layout.
  const std::string body =
      "<w:p><w:r><w:t>Apaisado</w:t></w:r></w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/>"
      "<w:pgSz w:w=\"15840\" w:h=\"12240\" w:orient=\"landscape\"/>"
      "<w:pgMar w:top=\"720\" w:right=\"720\" w:bottom=\"720\" w:left=\"720\" w:header=\"360\" w:footer=\"360\" "
      "w:gutter=\"0\"/><w:sectPrChange w:id=\"9\" w:author=\"Ana\" w:date=\"2026-01-01T00:00:00Z\"><w:sectPr>"
      "<w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
      "w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/><w:titlePg/></w:sectPr>"
      "</w:sectPrChange></w:sectPr>";
  // rIdH links the header reference in the body to header1.xml, whose text is looked for at the
  // end.
  auto opened = DocxSession::open(zip_of(
      {{"word/document.xml", document(body)},
       {"word/_rels/document.xml.rels",
        std::string(kPackageRelationshipsStart) +
            "<Relationship Id=\"rIdH\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "header\" Target=\"header1.xml\"/></Relationships>"},
       {"word/header1.xml", "<w:hdr " + std::string(kWordNamespaces) + "><w:p><w:r><w:t>Cabecera</w:t></w:r></w:p></w:hdr>"}}));
  ASSERT_TRUE(opened) << opened.message();
  // Page lengths are in twentieths of a point, 1440 to the inch: 15840 / 1440 × 96 = 1056 and
  // 12240 / 1440 × 96 = 816. The old page would give the same numbers swapped.
  const std::string layout = ok((*opened)->canvas_layout_json(layout::CanvasLayoutRequest{}));
  // 11 × 8.5 in at 96 px per inch, half-inch margins.
  EXPECT_TRUE(contains(layout, R"("page_width":1056,"page_height":816,)")) << layout;
  // 720 / 1440 × 96 = 48; the old margin of 1440 would give 96.
  EXPECT_TRUE(contains(layout, R"("margin_left":48.0,)")) << layout;
  // The old settings' title page would leave the first page without its header.
  EXPECT_TRUE(contains(layout, R"("text":"Cabecera",)")) << layout;
}

}  // namespace
}  // namespace docx

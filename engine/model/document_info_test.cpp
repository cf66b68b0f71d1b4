/*
 * Checks how page setup, header and footer stories, picture data URLs and page backgrounds are
 * read from WordprocessingML, and when a cache may hand out an earlier result again. Most tests
 * build a small package in memory, pass it to a reader and compare exact values; the page setup
 * and section text tests work on the XML text alone. The header and footer tests share one set of
 * parts, whose sorted names decide the slots and therefore the paragraph indexes they expect. The
 * last two tests turn from values to identity: which edits keep the cached information or its
 * fingerprint, and which replace it.
 */
#include "model/document_info.h"

#include <gtest/gtest.h>

#include "model/model_cache.h"
#include "model/testing/model_fixture.h"

namespace docx {
namespace {

using testing::document_xml;
using testing::header_xml;
using testing::open_document;
using testing::paragraph;
using testing::run;

// Lengths in the XML are twentieths of a point and the results are 96-per-inch pixels, so each
// value is divided by 15: 1440 becomes 96 and 12240 becomes 816. An attribute that is absent keeps
// its own default, which is why a width alone still gives the height 1130.
TEST(PageSetup, SizesOrientationAndMarginFloors) {
  struct Case {
    const char* section;
    double width, height;
    const char* orientation;
    double top, left, header;
  };
  // Orientation follows the w:orient attribute, not the shape of the page: 16838 by 11906 without
  // it comes back swapped, as portrait. Margins have floors, 20 for the top and 10 for the header
  // distance, so 0 and -1440 both give a top of 20, while a number too large to be a length falls
  // back to 70.
  const Case cases[] = {
      {"", 800.0, 1130.0, "portrait", 70.0, 65.0, 36.0},
      {"<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>", 16838 / 15.0, 11906 / 15.0, "landscape", 70, 65, 36},
      {"<w:pgSz w:w=\"16838\" w:h=\"11906\"/>", 11906 / 15.0, 16838 / 15.0, "portrait", 70, 65, 36},
      {"<w:pgSz w:w=\"12240\"/>", 816.0, 1130.0, "portrait", 70, 65, 36},
      {"<w:pgMar w:top=\"0\" w:left=\"1440\" w:header=\"0\"/>", 800, 1130, "portrait", 20.0, 96.0, 10.0},
      {"<w:pgMar w:top=\"-1440\"/>", 800, 1130, "portrait", 20.0, 65, 36},
      // Forged sizes are not lengths: the defaults stay.
      {"<w:pgSz w:w=\"-5\" w:h=\"1e300\"/><w:pgMar w:top=\"9999999999\" w:left=\"NaN\"/>", 800, 1130, "portrait", 70, 65,
       36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    const PageSetup setup = read_page_setup(document_xml(std::string("<w:sectPr>") + c.section + "</w:sectPr>"));
    EXPECT_NEAR(setup.width, c.width, 1e-9);
    EXPECT_NEAR(setup.height, c.height, 1e-9);
    EXPECT_EQ(setup.orientation, c.orientation);
    EXPECT_DOUBLE_EQ(setup.margin_top, c.top);
    EXPECT_DOUBLE_EQ(setup.margin_left, c.left);
    EXPECT_DOUBLE_EQ(setup.header_margin, c.header);
  }
  // The last section's values win.
  const PageSetup last = read_page_setup(document_xml(
      paragraph(run("a"), "<w:sectPr><w:pgSz w:w=\"100\" w:h=\"200\"/></w:sectPr>") +
      "<w:sectPr><w:pgSz w:w=\"15000\" w:h=\"30000\"/></w:sectPr>"));
  // 15000 / 15 = 1000. The earlier section inside the paragraph would have given a width below 7.
  EXPECT_DOUBLE_EQ(last.width, 1000.0);
}

// The text holds four lookalikes: an earlier section inside a paragraph, the real last one, the
// old section nested in its tracked change, and a longer element name after it. A search for the
// last "<w:sectPr" by prefix alone would stop at one of the latter two.
TEST(SectionText, LastSectionPropertiesIgnoreChangesAndLongerNames) {
  const std::string xml = document_xml(
      paragraph(run("a"), "<w:sectPr><w:titlePg/></w:sectPr>") +
      "<w:sectPr w:rsidR=\"1\"><w:headerReference w:type=\"default\" r:id=\"rId1\"/>"
      "<w:sectPrChange w:id=\"3\"><w:sectPr><w:titlePg/></w:sectPr></w:sectPrChange></w:sectPr><w:sectPrX/>");
  // The result is a view into xml, so that string has to outlive it.
  const auto section = last_section_properties(xml);
  ASSERT_TRUE(section);
  EXPECT_TRUE(section->starts_with("<w:sectPr w:rsidR=\"1\">"));
  // Up to the tracked change: the previous settings inside it (a title page here) are history.
  EXPECT_TRUE(section->ends_with("r:id=\"rId1\"/>")) << *section;
  // A tracked change without a section around it counts as no section at all.
  EXPECT_FALSE(last_section_properties(document_xml("<w:sectPrChange/>")));
  // A self-closing element is returned whole, since it has no end tag to search for.
  EXPECT_EQ(*last_section_properties(document_xml("<w:sectPr/>")), "<w:sectPr/>");
}

// The eight-byte PNG signature is enough here, because the MIME type comes from the extension and
// the bytes are only encoded. Eight bytes give twelve base64 characters, the last one padding.
constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";

// Sorted by name, the story parts take slot 0 for footer1, 1 for header1 and 2 for header2. The
// relationships mix relative and absolute targets on purpose, and the logo's relationship belongs
// to header1, not to the document. One test overwrites the first entry, so header1 must stay in
// front.
std::vector<std::pair<std::string, std::string>> header_parts() {
  const std::string picture =
      "<w:r><w:drawing><wp:inline><wp:extent cx=\"95250\" cy=\"95250\"/><a:blip r:embed=\"rIdLogo\"/></wp:inline></w:drawing></w:r>";
  return {
      {"word/header1.xml", header_xml(paragraph(run("Informe") + picture) + paragraph(run("anual")))},
      {"word/header2.xml", header_xml(paragraph(run("Portada")))},
      {"word/footer1.xml", header_xml(paragraph(run("Pie")) + "<w:tbl><w:tr><w:tc>" + paragraph(run("celda")) +
                                          "</w:tc></w:tr></w:tbl>",
                                      "ftr")},
      {"word/media/logo.png", std::string(kPng)},
      {"word/_rels/header1.xml.rels", testing::relationships_xml({{"rIdLogo", "media/logo.png"}})},
      {"word/_rels/document.xml.rels",
       testing::relationships_xml({{"rId1", "header1.xml"}, {"rId2", "/word/header2.xml"}, {"rId3", "footer1.xml"}})},
  };
}

TEST(DocumentInfo, HeaderAndFooterStoriesSlotsAndPictures) {
  const Package package = open_document(
      paragraph(run("cuerpo")) +
          "<w:sectPr><w:headerReference w:type=\"first\" r:id=\"rId2\"/><w:headerReference w:type=\"default\" r:id=\"rId1\"/>"
          "<w:footerReference w:type=\"default\" r:id=\"rId3\"/><w:titlePg/></w:sectPr>",
      header_parts());
  auto info = read_document_info_uncached(package, StyleSheet{});
  ASSERT_TRUE(info) << info.message();
  EXPECT_TRUE(info->title_page);
  // The optionals are dereferenced below, so the test has to stop here if one is empty.
  ASSERT_TRUE(info->default_header && info->first_header && info->default_footer);
  EXPECT_FALSE(info->first_footer);  // no first-page footer reference
  EXPECT_EQ(info->default_header->part_name, "word/header1.xml");
  EXPECT_EQ(info->default_header->slot, 1u);
  EXPECT_EQ(info->first_header->slot, 2u);
  EXPECT_EQ(info->default_footer->slot, 0u);
  const auto& header_paragraph = std::get<ParagraphInfo>(info->default_header->elements.at(1));
  // header1 has slot 1, so its numbering starts one slot size above the base, and its second
  // paragraph adds 1.
  EXPECT_EQ(header_paragraph.index, HEADER_FOOTER_PARAGRAPH_BASE + HEADER_FOOTER_SLOT_SIZE + 1);
  const auto& footer_table = std::get<TableInfo>(info->default_footer->elements.at(1));
  // Paragraphs in table cells share the story's numbering: "Pie" is 0 and the cell's paragraph is
  // 1, in slot 0.
  EXPECT_EQ(footer_table.rich_rows[0].cells[0].paragraphs[0].index, HEADER_FOOTER_PARAGRAPH_BASE + 1);
  // The key carries the part name because relationship ids are unique only within one part's
  // relationships.
  EXPECT_EQ(info->image_data_urls.at("word/header1.xml#rIdLogo"), "data:image/png;base64,iVBORw0KGgo=");
  EXPECT_TRUE(info->header_summary.found);
  // The summary joins paragraphs with a single space, and the picture between them adds no text.
  // The footer below shows that table cells are included.
  EXPECT_EQ(info->header_summary.text, "Informe anual");
  EXPECT_EQ(info->header_summary.first_image_data_url, "data:image/png;base64,iVBORw0KGgo=");
  EXPECT_EQ(info->footer_summary.text, "Pie celda");
}

TEST(DocumentInfo, TitlePageFlagAndMissingReferences) {
  struct Case {
    const char* section;
    bool title_page, first_header, default_header;
  };
  // A first-page header needs both the flag and a reference: "0" hides it although rId2 resolves,
  // and the flag alone supplies none. A default header does not depend on the flag, and an unknown
  // relationship id leaves the header empty without failing the read.
  const Case cases[] = {
      {"<w:titlePg/>", true, false, false},
      {"<w:titlePg w:val=\"0\"/><w:headerReference w:type=\"first\" r:id=\"rId2\"/>", false, false, false},
      {"<w:titlePg w:val=\"false\"/><w:headerReference w:type=\"default\" r:id=\"rId1\"/>", false, false, true},
      {"<w:titlePg w:val=\"1\"/><w:headerReference w:type=\"first\" r:id=\"rId2\"/>", true, true, false},
      {"<w:headerReference w:type=\"default\" r:id=\"rIdMissing\"/>", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    const Package package = open_document(std::string("<w:sectPr>") + c.section + "</w:sectPr>", header_parts());
    auto info = read_document_info_uncached(package, StyleSheet{});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title_page, c.title_page);
    EXPECT_EQ(info->first_header.has_value(), c.first_header);
    EXPECT_EQ(info->default_header.has_value(), c.default_header);
  }
}

TEST(DocumentInfo, HeaderWithTooManyParagraphsIsRefused) {
  std::string many;
  // The inclusive bound writes capacity + 1 paragraphs, the smallest count that no longer fits.
  // Accepting it would let indexes run past the range meant for this header.
  for (std::uint32_t i = 0; i <= kHeaderFooterParagraphCapacity; ++i) many += "<w:p/>";
  auto parts = header_parts();
  parts[0].second = header_xml(many);
  const Package package = open_document("<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/></w:sectPr>", parts);
  auto info = read_document_info_uncached(package, StyleSheet{});
  ASSERT_FALSE(info);
  EXPECT_EQ(info.message(), too_many_paragraphs_message("word/header1.xml", kHeaderFooterParagraphCapacity));
}

// Contents of one, two and three bytes cover the base64 endings with two, one and no padding
// characters.
TEST(DataUrls, MimeByExtensionAndTargets) {
  const Package package = open_document(
      "", {{"word/media/a.JPG", "x"}, {"word/media/b.gif", "xy"}, {"word/media/c.svg", "xyz"}, {"word/media/d.bmp", "w"}});
  // The extension is matched without regard to case. The targets that follow reach word/media by a
  // relative, a parent-relative and an absolute path.
  EXPECT_EQ(part_data_url(package, "word/document.xml", "media/a.JPG"), "data:image/jpeg;base64,eA==");
  EXPECT_EQ(part_data_url(package, "word/document.xml", "../word/media/b.gif"), "data:image/gif;base64,eHk=");
  EXPECT_EQ(part_data_url(package, "word/document.xml", "/word/media/c.svg"), "data:image/svg+xml;base64,eHl6");
  // An extension without a mapping of its own, such as bmp, is labelled image/png.
  EXPECT_EQ(part_data_url(package, "word/document.xml", "media/d.bmp"), "data:image/png;base64,dw==");
  EXPECT_FALSE(part_data_url(package, "word/document.xml", "media/none.png"));
  EXPECT_EQ(header_footer_parts(open_document("", header_parts())),
            (std::vector<std::string>{"word/footer1.xml", "word/header1.xml", "word/header2.xml"}));
}

TEST(DocumentInfo, BackgroundPictureFromTheSessionOrTheDocument) {
  Package package = open_document(
      "", {{"word/media/bg.png", "xy"}, {"word/_rels/document.xml.rels", testing::relationships_xml({{"rIdBg", "media/bg.png"}})}});
  ASSERT_TRUE(package.set_part(kDocumentPart, "<w:document " + std::string(testing::kWordNamespaces) +
                                                  "><w:background w:color=\"1F3864\"><v:background><v:fill r:id=\"rIdBg\"/>"
                                                  "</v:background></w:background><w:body/></w:document>"));
  auto from_document = read_document_info_uncached(package, StyleSheet{});
  ASSERT_TRUE(from_document);
  EXPECT_EQ(from_document->background_image, "data:image/png;base64,eHk=");
  package.set_background_picture({"jpg", std::make_shared<const Bytes>(Bytes{'x'})});
  // The document still names its own picture, so this shows that the one set on the package takes
  // precedence.
  auto from_session = read_document_info_uncached(package, StyleSheet{});
  ASSERT_TRUE(from_session);
  EXPECT_EQ(from_session->background_image, "data:image/jpeg;base64,eA==");
}

TEST(DocumentInfo, MissingDocumentPartMessage) {
  testing::ZipFixture zip;
  // These two bytes cannot begin any UTF-8 sequence. The package still opens, and the error
  // appears only when the part is read as text.
  zip.add("word/document.xml", "\xFF\xFE");
  auto package = Package::open(zip.build(), PackageLimits{});
  ASSERT_TRUE(package);
  ModelCache cache;
  auto info = cache.read_document_info(*package);
  auto model = cache.read_document(*package);
  ASSERT_FALSE(info);
  ASSERT_FALSE(model);
  EXPECT_TRUE(info.message().starts_with("El archivo 'word/document.xml' no contiene UTF-8 válido: ")) << info.message();
  // Both readers report the same failure in the same words, so a caller sees one message whichever
  // it asks first.
  EXPECT_EQ(model.message(), info.message());
}

TEST(ModelCache, SharesModelsUntilTheirRevisionsMove) {
  Package package = open_document(paragraph(run("uno")) + "<w:sectPr><w:pgSz w:w=\"12000\"/></w:sectPr>", header_parts());
  ModelCache cache(load_style_sheet(package));
  auto first = cache.read_document(package);
  auto again = cache.read_document(package);
  ASSERT_TRUE(first && again);
  // Equal addresses mean one shared model, not two equal ones. The checks for different addresses
  // further down hold because the earlier results are still owned here, so their memory cannot be
  // reused for a new model.
  EXPECT_EQ(first->get(), again->get());
  auto info = cache.read_document_info(package);
  ASSERT_TRUE(info);

  // A body edit that leaves sections alone re-reads the body, not the information.
  ASSERT_TRUE(package.set_part(kDocumentPart, document_xml(paragraph(run("dos")) + "<w:sectPr><w:pgSz w:w=\"12000\"/></w:sectPr>")));
  auto edited = cache.read_document(package);
  ASSERT_TRUE(edited);
  EXPECT_NE(edited->get(), first->get());
  EXPECT_EQ(std::get<ParagraphInfo>((*first)->elements[0]).text, "uno");  // the old holder's model stays valid
  EXPECT_EQ(std::get<ParagraphInfo>((*edited)->elements[0]).text, "dos");
  // The document part changed, but only in its body text, so the cached information is still
  // handed out.
  EXPECT_EQ(cache.read_document_info(package)->get(), info->get());

  // A section change, another part, or a style reload re-read the information.
  ASSERT_TRUE(package.set_part(kDocumentPart, document_xml(paragraph(run("dos")) + "<w:sectPr><w:pgSz w:w=\"9000\"/></w:sectPr>")));
  auto resized = cache.read_document_info(package);
  ASSERT_TRUE(resized);
  EXPECT_NE(resized->get(), info->get());
  // 9000 / 15 = 600, which proves the new object was read from the edited section.
  EXPECT_DOUBLE_EQ((*resized)->page_setup.width, 600.0);
  ASSERT_TRUE(package.set_part("word/header2.xml", header_xml(paragraph(run("nuevo")))));
  auto after_header = cache.read_document_info(package);
  EXPECT_NE(after_header->get(), resized->get());
  const std::uint64_t revision = package.edit_revision();
  auto before_reload = cache.read_document(package);
  // Reloading styles changes no part's text, yet models depend on the styles. It therefore
  // advances the package's edit revision, and the next read builds a new model.
  cache.reload_styles(package);
  EXPECT_GT(package.edit_revision(), revision);
  EXPECT_NE(cache.read_document(package)->get(), before_reload->get());
}

TEST(ModelCache, InformationFingerprintFollowsPictureAndRelationshipReferences) {
  // Each call opens a new package, so equal fingerprints can come only from equal content, not
  // from a shared object or revision.
  const auto fingerprint = [](std::string_view body) { return document_info_fingerprint(open_document(body)); };
  const std::string picture = "<w:r><w:drawing><a:blip r:embed=\"rIdA\"/></w:drawing></w:r>";
  const std::uint64_t base = fingerprint(paragraph(run("uno")) + paragraph(picture));
  struct Case {
    std::string body;
    bool same;
  };
  // Changing, adding or removing a picture reference must change the fingerprint, or cached
  // information could outlive the references it was read from. Plain text must not, even when it
  // resembles an attribute name, or typing would force needless re-reads.
  const Case cases[] = {
      {paragraph(run("otro texto")) + paragraph(picture), true},  // body text is not part of it
      {paragraph(run("uno")) + paragraph("<w:r><w:drawing><a:blip r:embed=\"rIdB\"/></w:drawing></w:r>"), false},
      {paragraph(run("uno")) + paragraph(picture) + paragraph("<w:r><w:pict><v:imagedata r:id=\"rIdC\"/></w:pict></w:r>"),
       false},
      {paragraph(run("r:embed r=\" r:embe")) + paragraph(picture), true},  // near misses in the text
      {paragraph(run("uno")), false},
  };
  for (const Case& c : cases) EXPECT_EQ(fingerprint(c.body) == base, c.same) << c.body;
}

}  // namespace
}  // namespace docx

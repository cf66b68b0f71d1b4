/*
 * Checks the helpers built on the tokenizer: name and attribute lookup, reading relationships,
 * inserting before a closing tag, splicing byte ranges and writing escaped XML. Most cases compare
 * whole output strings, so bytes outside an edit must come through unchanged. The writer test also
 * feeds its output back through XmlReader to show that escaping and unescaping are inverse for
 * those values.
 */
#include "package/xml.h"

#include <gtest/gtest.h>

namespace docx {
namespace {

// Returns a copy whose views point into `doc`, so the caller must keep that text alive. A read
// error fails the test and gives a default token; a document without elements gives the same token
// without a failure.
const XmlToken first_element(std::string_view doc) {
  XmlReader reader(doc);
  while (true) {
    auto token = reader.next();
    EXPECT_TRUE(token);
    if (!token || *token == nullptr) return {};
    if ((*token)->is_element_start()) return **token;
  }
}

TEST(XmlHelpers, LocalNameAndAttributeValue) {
  EXPECT_EQ(local_name("w:p"), "p");
  EXPECT_EQ(local_name("p"), "p");
  // The split is at the first colon, so later colons stay in the local name.
  EXPECT_EQ(local_name("a:b:c"), "b:c");
  const XmlToken e = first_element("<w:bg r:id=\"rId1\" w:color=\"a&amp;b\" color=\"second\"/>");
  // The lookup ignores prefixes, so w:color matches and comes before the plain color attribute.
  EXPECT_EQ(attribute_value(e, "color"), "a&b") << "first match wins, entities resolved";
  EXPECT_EQ(attribute_value(e, "id"), "rId1");
  EXPECT_EQ(attribute_value(e, "missing"), std::nullopt);
}

// An entry without an Id is skipped and a commented one is not seen, while a prefixed element
// counts. Targets come back unescaped.
TEST(XmlHelpers, ReadsRelationships) {
  auto rels = read_relationships(
      "<?xml version=\"1.0\"?><Relationships xmlns=\"r\">"
      "<Relationship Id=\"rId1\" Type=\"t\" Target=\"styles.xml\"/>"
      "<Relationship Type=\"t\" Target=\"no-id.xml\"/>"
      "<!-- <Relationship Id=\"rId9\" Target=\"commented\"/> -->"
      "<r:Relationship Id=\"rId2\" Target=\"media/a&amp;b.png\"></r:Relationship>"
      "</Relationships>");
  ASSERT_TRUE(rels);
  EXPECT_EQ(*rels, (std::map<std::string, std::string>{{"rId1", "styles.xml"}, {"rId2", "media/a&b.png"}}));
  // The inner element is never closed, and the whole read fails instead of returning a partial
  // map.
  EXPECT_FALSE(read_relationships("<Relationships><Relationship Id=\"x\"></Relationships>"));
}

// Covers an empty element, which has to be opened up into a start and an end tag; two elements of
// the same name, where the last one receives the text; and a closing tag inside a comment, which
// must not match.
TEST(XmlHelpers, InsertsBeforeTheClosingTag) {
  struct Case {
    const char* text;
    const char* expected;  // or the error message
    bool ok;
  };
  const Case cases[] = {
      {"<Types><A/></Types>", "<Types><A/><X/></Types>", true},
      {"<Types xmlns=\"t\"/>", "<Types xmlns=\"t\"><X/></Types>", true},
      {"<?xml version=\"1.0\"?>\n<Types/>\n", "<?xml version=\"1.0\"?>\n<Types><X/></Types>\n", true},
      {"<R><Types></Types><Types></Types></R>", "<R><Types></Types><Types><X/></Types></R>", true},
      {"<Types><!-- </Types> --></Types>", "<Types><!-- </Types> --><X/></Types>", true},
      {"<Other/>", "No se encontró <Types>.", false},
      {"<Types><A></Types>", "<Types> mal formado.", false},
  };
  for (const Case& c : cases) {
    auto out = insert_before_closing_tag(c.text, "Types", "<X/>");
    EXPECT_EQ(out.ok(), c.ok) << c.text;
    EXPECT_EQ(out ? *out : out.message(), c.expected) << c.text;
  }
}

// Ranges are half open over 21 bytes: "old" is 6 to 9 and <c/> is 13 to 17. Equal ends insert
// without removing, even at 21, the end of the text. Overlapping, reversed and overlong ranges are
// refused.
TEST(XmlHelpers, SplicesByteRanges) {
  const std::string_view text = "<a><b>old</b><c/></a>";
  struct Case {
    std::vector<Splice> splices;
    const char* expected;  // null: refused
  };
  const Case cases[] = {
      {{}, "<a><b>old</b><c/></a>"},
      {{{6, 9, "new text"}}, "<a><b>new text</b><c/></a>"},
      {{{3, 13, ""}, {13, 17, "<d/>"}}, "<a><d/></a>"},  // touching ranges
      {{{0, 0, "<?xml?>"}, {21, 21, "\n"}}, "<?xml?><a><b>old</b><c/></a>\n"},
      {{{6, 9, "x"}, {8, 10, "y"}}, nullptr},  // overlap
      {{{9, 6, "x"}}, nullptr},
      {{{20, 22, "x"}}, nullptr},
  };
  for (const Case& c : cases) {
    auto out = apply_splices(text, c.splices);
    if (c.expected) {
      ASSERT_TRUE(out) << out.message();
      EXPECT_EQ(*out, c.expected);
    } else {
      EXPECT_FALSE(out) << c.splices.size();
    }
  }
}

// Tab, line feed and carriage return become character references in attributes, because XML
// parsers normalize the literal characters there. In text, of these three, only the carriage
// return needs it, and quotes may stay.
TEST(XmlWriter, EscapesTextAndAttributes) {
  XmlWriter w;
  w.raw("<?xml version=\"1.0\"?>")
      .start("w:t", {{"xml:space", "preserve"}, {"v", "a\"b<c>&\td\n\r"}})
      .text("1 < 2 & \"3\" > 0\r")
      .empty("w:br")
      .end("w:t");
  EXPECT_EQ(w.str(),
            "<?xml version=\"1.0\"?><w:t xml:space=\"preserve\" v=\"a&quot;b&lt;c&gt;&amp;&#9;d&#10;&#13;\">"
            "1 &lt; 2 &amp; \"3\" &gt; 0&#13;<w:br/></w:t>");
  // What the writer makes, the reader reads back to the same values.
  XmlReader reader(w.str());
  // Steps over the declaration, so the next token is the w:t start tag and the one after it the
  // text.
  ASSERT_TRUE(reader.next());
  auto t = reader.next();
  ASSERT_TRUE(t && *t);
  EXPECT_EQ(attribute_value(**t, "v"), "a\"b<c>&\td\n\r");
  auto text = reader.next();
  ASSERT_TRUE(text && *text);
  EXPECT_EQ(xml_unescape((*text)->content), "1 < 2 & \"3\" > 0\r");
}

}  // namespace
}  // namespace docx

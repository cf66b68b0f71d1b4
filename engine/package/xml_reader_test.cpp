/*
 * Checks the tokenizer and xml_unescape against literal documents. Most tests go through
 * tokenize(), which drains a reader into a list of copied tokens plus the error that stopped it,
 * if there was one. They cover the tiling of byte ranges, token kinds and depths, error messages
 * with their offsets, the nesting limit and the lasting failed state. Expected offsets are byte
 * counts into the literals, so editing a literal means recounting them.
 */
#include "package/xml_reader.h"

#include <gtest/gtest.h>

namespace docx {
namespace {

// Tokens read before an error are kept beside it; an empty `error` means the document was read to
// its end.
struct Tokens {
  std::vector<XmlToken> tokens;
  std::optional<Error> error;
};

// The copied tokens still hold views into `doc`, so its bytes must live as long as the result is
// used.
Tokens tokenize(std::string_view doc, std::size_t max_depth = kDefaultMaxXmlDepth) {
  Tokens out;
  XmlReader reader(doc, max_depth);
  while (true) {
    auto token = reader.next();
    if (!token) {
      out.error = token.error();
      return out;
    }
    if (*token == nullptr) return out;
    // A copy is needed because the reader overwrites its single token on the next call.
    out.tokens.push_back(**token);
  }
}

// Has no default case, so a compiler that warns about unhandled enumerators will point here when a
// kind is added.
const char* kind_name(XmlTokenKind k) {
  switch (k) {
    case XmlTokenKind::declaration: return "decl";
    case XmlTokenKind::processing_instruction: return "pi";
    case XmlTokenKind::comment: return "comment";
    case XmlTokenKind::cdata: return "cdata";
    case XmlTokenKind::text: return "text";
    case XmlTokenKind::start_element: return "start";
    case XmlTokenKind::end_element: return "end";
    case XmlTokenKind::empty_element: return "empty";
  }
  return "?";
}

// The first document mixes the awkward spellings: spaces around '=', double quotes inside single
// ones, dashes in a comment, markup inside CDATA and a space in an end tag. The others cover a
// leading byte order mark, which comes out as text, an element without content, and empty input,
// which gives no tokens.
TEST(XmlReader, TokenSlicesTileTheInputByteForByte) {
  const std::string_view docs[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<w:document xmlns:w=\"urn:w\" w:a = 'single \"q\"' >\n"
      "  <!-- a <comment> -- with dashes -->\n"
      "  <w:body><w:p><w:r><w:t xml:space=\"preserve\"> se\xC3\xB1or &amp; &#x20AC; &#169; </w:t></w:r></w:p>"
      "<w:p/><?mso-application progid=\"Word.Document\"?><![CDATA[ <not> &markup; ]]></w:body >\n"
      "</w:document>\n",
      "\xEF\xBB\xBF<a/>",
      "<a></a>",
      "",
  };
  for (std::string_view doc : docs) {
    const Tokens t = tokenize(doc);
    ASSERT_FALSE(t.error) << t.error->message;
    std::string joined;
    std::size_t expected_begin = 0;
    for (const XmlToken& token : t.tokens) {
      // Together with the joined text below, this shows that ranges neither overlap nor leave
      // gaps, which splicing relies on.
      EXPECT_EQ(token.begin, expected_begin);
      expected_begin = token.end;
      joined += doc.substr(token.begin, token.end - token.begin);
    }
    EXPECT_EQ(joined, doc);
  }
}

TEST(XmlReader, KeepsStartEndAndEmptyElementsApart) {
  const Tokens t = tokenize("<?xml version=\"1.0\"?><a x=\"1\"><b/>hi<c></c><!--n--><?p d?></a>");
  ASSERT_FALSE(t.error);
  std::vector<std::string> seen;
  for (const XmlToken& token : t.tokens) {
    // Written as kind:name:content@depth. The space in " version" is expected, as the content
    // starts right after the target.
    seen.push_back(std::string(kind_name(token.kind)) + ":" + std::string(token.name) + ":" +
                   std::string(token.content) + "@" + std::to_string(token.depth));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"decl:xml: version=\"1.0\"@0", "start:a:@0", "empty:b:@1", "text::hi@1",
                                            "start:c:@1", "end:c:@1", "comment::n@1", "pi:p: d@1", "end:a:@0"}));
  const XmlToken& a = t.tokens[1];
  ASSERT_EQ(a.attributes.size(), 1u);
  EXPECT_EQ(a.attributes[0].name, "x");
  EXPECT_EQ(a.attributes[0].raw_value, "1");
  // The declaration takes 21 bytes and `<a x="` another 6, so the value starts at 27.
  EXPECT_EQ(a.attributes[0].value_offset, 27u);
}

// The offset depends on the fault: a mismatched end tag is reported where it starts, an unclosed
// element at the end of the input, and a duplicate attribute at the second name. Both the message
// and the offset field are compared.
TEST(XmlReader, RefusesMalformedInputWithItsOffset) {
  struct Case {
    std::string doc;
    std::size_t offset;
    const char* what;
  };
  const Case cases[] = {
      {"<!DOCTYPE x [<!ENTITY e \"boom\">]><x>&e;</x>", 0, "DOCTYPE is not allowed"},
      {"<a><b></a>", 6, "unexpected end tag </a>"},
      {"<a><b>", 6, "element <b> is not closed"},
      {"</a>", 0, "unexpected end tag </a>"},
      {"<a>&e;</a>", 3, "undefined entity &e;"},
      {"<a>&amp</a>", 3, "unterminated entity reference"},
      {"<a t=\"&#0;\"/>", 6, "undefined entity &#0;"},
      {"<a x=\"1\" x=\"2\"/>", 9, "duplicate attribute x"},
      {"<a x=\"<\"/>", 6, "'<' in attribute value"},
      {"<a x=1/>", 5, "unquoted attribute value"},
      {"<a x=\"1\"y=\"2\"/>", 8, "missing space before attribute"},
      {"<a><!-- never closed</a>", 3, "unterminated markup"},
      {"<a", 0, "unterminated start tag"},
      {"<>", 0, "element without a name"},
      {"<a/><?xml version=\"1.0\"?>", 4, "XML declaration not at the start"},
      {"<![CDATA[x]]><a/>", 0, "CDATA section outside the root element"},
      {"<a><!ELEMENT a ANY></a>", 3, "unsupported markup declaration"},
  };
  for (const Case& c : cases) {
    const Tokens t = tokenize(c.doc);
    ASSERT_TRUE(t.error) << c.doc;
    EXPECT_EQ(t.error->message, "XML error at byte " + std::to_string(c.offset) + ": " + c.what) << c.doc;
    EXPECT_EQ(t.error->offset, c.offset) << c.doc;
  }
}

// Tests both sides of the limit: 256 levels pass and 257 fail.
TEST(XmlReader, LimitsNestingDepth) {
  auto nested = [](std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "<d>";
    for (std::size_t i = 0; i < depth; ++i) s += "</d>";
    return s;
  };
  EXPECT_FALSE(tokenize(nested(kDefaultMaxXmlDepth)).error);
  const Tokens over = tokenize(nested(kDefaultMaxXmlDepth + 1));
  ASSERT_TRUE(over.error);
  // Each "<d>" is 3 bytes, so the first one over the limit starts at 3 * 256 = 768.
  EXPECT_EQ(over.error->message,
            "XML error at byte " + std::to_string(3 * kDefaultMaxXmlDepth) + ": elements nested too deeply");
  EXPECT_TRUE(tokenize(nested(5), 4).error);
}

TEST(XmlReader, StaysFailedAfterAnError) {
  XmlReader reader("<a></b><c/>");
  // True means no error here. The end of a document would also be true, with a null pointer
  // inside.
  ASSERT_TRUE(reader.next());
  EXPECT_FALSE(reader.next());
  // Reading must not resume with the well-formed <c/> behind the bad end tag.
  EXPECT_FALSE(reader.next());
}

TEST(XmlUnescape, ResolvesPredefinedEntitiesAndCharacterReferences) {
  const std::pair<const char*, const char*> cases[] = {
      {"a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos;", "a <b> & \"c\" 'd'"},
      {"&#65;&#x42;&#X43;", "AB&#X43;"},  // upper-case X is not a hex reference
      {"&#x20AC;&#x1F600;", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"plain", "plain"},
      {"", ""},
  };
  // The raw string is printed on failure, to tell the cases apart.
  for (const auto& [raw, text] : cases) EXPECT_EQ(xml_unescape(raw), text) << raw;
}

}  // namespace
}  // namespace docx

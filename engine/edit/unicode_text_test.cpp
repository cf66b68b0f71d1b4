#include "edit/unicode_text.h"

#include <gtest/gtest.h>

namespace docx::edit {
namespace {

TEST(UnicodeText, DecodesAndEncodesCodePointsWithBadBytesAsReplacement) {
  EXPECT_EQ(decode_utf8_text("a\xC3\xB1\xF0\x9F\x98\x80"), std::u32string(U"a\u00F1\U0001F600"));
  EXPECT_EQ(decode_utf8_text("a\xFF" "b\xC3"), std::u32string(U"a\uFFFDb\uFFFD"));
  EXPECT_EQ(encode_utf8(U"a\u00F1\U0001F600"), "a\xC3\xB1\xF0\x9F\x98\x80");
  EXPECT_EQ(code_point_length("ñandú"), 5u);
}

TEST(UnicodeText, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_white_space("\u00A0\u3000 clave\t\n"), "clave");
  EXPECT_EQ(trim_white_space(" \u2003 "), "");
}

TEST(UnicodeText, XmlCharacterDataDropsForbiddenCharactersAndEscapesMarkup) {
  EXPECT_EQ(xml_character_data(U"a\u0001b\u0008<&>\uFFFE\U0001F600\r"), "ab&lt;&amp;&gt;\xF0\x9F\x98\x80\n");
  EXPECT_EQ(xml_character_data(U"a\r\nb"), "a\nb");
  EXPECT_EQ(xml_attribute_data("F\x01\"<0"), "F&quot;&lt;0");
  EXPECT_EQ(normalize_line_ends(U"a\r\nb\rc\n"), U"a\nb\nc\n");
}

}  // namespace
}  // namespace docx::edit

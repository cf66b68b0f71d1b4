/*
 * Pins down which byte strings count as strict UTF-8, the exact message and offset for the rest,
 * and how entry names decode. The first test walks a table in which a null message means the text
 * must be accepted; the second feeds raw names through a small lambda that views them as bytes.
 */
#include "package/text_encoding.h"

#include <gtest/gtest.h>

namespace docx {
namespace {

TEST(Utf8, AcceptsStrictUtf8Only) {
  const std::pair<std::string, const char*> cases[] = {
      {"", nullptr},
      {"plain ascii", nullptr},
      {"se\xC3\xB1or \xE2\x82\xAC \xF0\x9F\x98\x80", nullptr},
      {"\xF4\x8F\xBF\xBF", nullptr},  // U+10FFFF
      {"ab\x80", "invalid UTF-8 byte at offset 2"},
      {"\xC3", "incomplete UTF-8 sequence at offset 0"},
      {"x\xC3(", "invalid UTF-8 sequence at offset 1"},
      {"\xC0\xAF", "invalid UTF-8 sequence at offset 0"},          // overlong '/'
      {"\xE0\x80\xAF", "invalid UTF-8 sequence at offset 0"},      // overlong
      {"\xED\xA0\x80", "invalid UTF-8 sequence at offset 0"},      // surrogate
      {"\xF4\x90\x80\x80", "invalid UTF-8 sequence at offset 0"},  // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", "invalid UTF-8 byte at offset 0"},
  };
  for (const auto& [text, error] : cases) {
    const auto got = utf8_error(text);
    if (error) {
      // Compares the optional itself with the message, so text that is wrongly accepted fails here
      // instead of dereferencing an empty value.
      EXPECT_EQ(got, error) << text;
    } else {
      EXPECT_EQ(got, std::nullopt) << text;
    }
  }
}

TEST(EntryNames, FallBackToCodePage437) {
  auto decode = [](std::string_view raw) {
    return decode_entry_name({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
  };
  EXPECT_EQ(decode("word/se\xC3\xB1or.xml"), "word/se\xC3\xB1or.xml");
  EXPECT_EQ(decode("word/se\xA4or.xml"), "word/se\xC3\xB1or.xml");
  // Covers both ends of the table: 0x80 reads index 0 and 0xFF reads index 127.
  EXPECT_EQ(decode("\x80\x9B\xE1\xFF"), "\xC3\x87\xC2\xA2\xC3\x9F\xC2\xA0");  // Ç ¢ ß nbsp
  EXPECT_EQ(decode("\xB0\xEC"), "\xE2\x96\x91\xE2\x88\x9E");                  // ░ ∞
}

}  // namespace
}  // namespace docx

/*
 * Checks the text that JsonWriter produces, the escaping it shares with quote and append_quoted,
 * and the key order of generic JsonValue objects. Expected texts are compared whole, so a
 * misplaced comma or a changed number form fails. The escaping cases are also parsed again to show
 * that the original text comes back.
 */
#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/json_reader.h"
#include "json/json_value.h"

namespace docx::json {
namespace {

TEST(JsonWriter, RecordsKeepWrittenKeyOrderAndNumberForms) {
  JsonWriter w;
  w.begin_object();
  w.key("text").string("Hola \"mundo\"\n");
  w.key("run_count").integer(3);
  // The same kind of argument takes two forms: integer(3) gives 3, while number(11) gives 11.0.
  w.key("font_size").number(11);
  w.key("line_spacing").optional_number(std::nullopt);
  w.key("bad").number(std::numeric_limits<double>::quiet_NaN());
  w.key("runs").begin_array();
  // Empty containers side by side check that a closed container still counts as a member, so the
  // next one gets its comma.
  w.begin_object().end_object();
  w.begin_array().end_array();
  w.boolean(false);
  w.end_array();
  w.key("raw").raw("[1,2]");
  w.end_object();
  EXPECT_EQ(w.str(),
            R"({"text":"Hola \"mundo\"\n","run_count":3,"font_size":11.0,"line_spacing":null,)"
            R"("bad":null,"runs":[{},[],false],"raw":[1,2]})");
}

TEST(JsonWriter, AppendedLiteralsMatchQuote) {
  std::string every_byte = "plain ";
  // Covers all control characters, the quote, the backslash and lead bytes with no valid
  // continuation after them.
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  every_byte += "\"\\ tail";
  for (const std::string_view text : {std::string_view(), std::string_view("a\nb"), std::string_view(every_byte)}) {
    std::string out = "x:";
    append_quoted(out, text);
    EXPECT_EQ(out, "x:" + quote(text));
    JsonWriter w;
    w.string(text);
    EXPECT_EQ(w.str(), quote(text));
  }
}

TEST(JsonWriter, CharactersAboveLatin1AreEscapedAndReadBackWhole) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // For U+1F600 the pair comes from 0x1F600 - 0x10000 = 0xF600: the upper bits 0x3D give d83d and
  // the lower ten, 0x200, give de00.
  const Case cases[] = {
      {"Bogot\xc3\xa1 \xc3\xb1", "\"Bogot\xc3\xa1 \xc3\xb1\""},        // Latin-1 stays as it is
      {"a\xe2\x80\x94" "b\xe2\x80\xa2", R"("a\u2014b\u2022")"},           // dash and bullet
      {"\xc4\x80\xef\xbf\xbf", R"("\u0100\uffff")"},                // the edges of the escaped range
      {"\xf0\x9f\x98\x80!", R"("\ud83d\ude00!")"},                 // beyond U+FFFF: a surrogate pair
      {"\xef\x80\xa0\"", R"("\uf020\"")"},                         // a private-use symbol
  };
  for (const Case& c : cases) {
    JsonWriter w;
    w.string(c.text);
    EXPECT_EQ(w.str(), c.literal);
    EXPECT_EQ(quote(c.text), c.literal);
    auto back = parse(w.str());
    ASSERT_TRUE(back.ok()) << c.literal;
    EXPECT_EQ(back.value().as_string(), c.text);
  }
  // Bytes that are not well-formed UTF-8 (truncated, overlong, a surrogate) pass unchanged.
  for (const std::string& bad : {std::string("x\xe2\x80"), std::string("\xe0\x80\x80"), std::string("\xed\xa0\x80"),
                                std::string("\xf5\x80\x80\x80")}) {
    // Only the surrounding quotes are added.
    EXPECT_EQ(quote(bad), "\"" + bad + "\"");
  }
}

TEST(JsonValue, GenericObjectsSortKeysByByte) {
  JsonValue v = JsonValue::object();
  v.set("text", JsonValue::of_string("x"));
  v.set("Z", JsonValue::of_int(-1));
  v.set("bounds", JsonValue());
  v.set("alt", JsonValue::of_float(2));
  v.set("á", JsonValue::of_bool(true));
  v.set("a_b", JsonValue::array().push(JsonValue::of_uint(7)));
  v.set("text", JsonValue::of_string("y"));  // replaces
  // The order is by byte: Z (0x5A) comes before a, then _ (0x5F) before l (0x6C) puts a_b ahead of
  // alt, and á starts with 0xC3 and comes last. The second text value replaced the first without
  // adding a key.
  EXPECT_EQ(v.dump(), R"({"Z":-1,"a_b":[7],"alt":2.0,"bounds":null,"text":"y","á":true})");
}

}  // namespace
}  // namespace docx::json

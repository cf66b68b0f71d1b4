/*
 * Feeds small JSON texts to parse() and checks both outcomes: what a parsed value dumps back to,
 * and the exact wording and position of each refusal. Good input goes through parse and dump,
 * while faulty input goes through error_of, which turns the outcome into one comparable string.
 * The typed readers run on a single parsed record, because their messages use the end positions
 * that its values carry.
 */
#include "json/json_reader.h"

#include <gtest/gtest.h>

namespace docx::json {
namespace {

// The fixed "(parsed)" makes a text that should have been refused show up as a plain mismatch.
std::string error_of(std::string_view text) {
  auto v = parse(text);
  return v ? "(parsed)" : v.message();
}

TEST(JsonReader, ReadsValuesAndWritesThemBack) {
  // The first case gives b before a and gets a first, since objects sort their keys, and 1e2 is a
  // double that dumps as 100.0. 18446744073709551615 is the largest unsigned 64-bit value, so one
  // more is held as a double.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"( {"b":[1,-2,3.5,1e2,true,null],"a":"x\u00e9\ud83d\ude00\n"} )",
       R"({"a":"xé\ud83d\ude00\n","b":[1,-2,3.5,100.0,true,null]})"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"\"\\/\"", "\"/\""},
  };
  for (const auto& c : cases) {
    auto v = parse(c.in);
    ASSERT_TRUE(v) << c.in << ": " << v.message();
    EXPECT_EQ(v->dump(), c.out);
  }
}

TEST(JsonReader, SyntaxErrorsNameTheProblemAndPosition) {
  const struct {
    const char* in;
    const char* message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"x", "expected value at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\n\"a\":tru}", "expected ident at line 2 column 8"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"01", "invalid number at line 1 column 2"},
      {"1e999", "number out of range at line 1 column 5"},
      {"[1] x", "trailing characters at line 1 column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.in), c.message) << c.in;
}

TEST(JsonReader, DeepNestingIsRefusedNotOverflowed) {
  EXPECT_EQ(error_of(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
  // The limit is inclusive: exactly kMaxDepth levels still parse.
  EXPECT_TRUE(parse(std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']')));
}

TEST(JsonReader, TypedReadsReportTypeValueAndMissingField) {
  // Messages point at the last character of the value: "3" ends at column 26 and the whole object
  // at column 63, which is where a missing field is reported.
  auto v = parse(R"({"anchor":{"paragraph":"3","offset":-1},"n":4294967296,"f":1.5})");
  ASSERT_TRUE(v);
  const JsonValue& anchor = *v->find("anchor");
  EXPECT_EQ(read_u32(*anchor.find("paragraph")).message(),
            "invalid type: string \"3\", expected u32 at line 1 column 26");
  EXPECT_EQ(read_u32(*anchor.find("offset")).message(),
            "invalid value: integer `-1`, expected u32 at line 1 column 38");
  EXPECT_EQ(read_u32(*v->find("n")).message(),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 54");
  EXPECT_EQ(read_u32(*v->find("f")).message(), "invalid type: floating point `1.5`, expected u32 at line 1 column 62");
  EXPECT_EQ(read_field(*v, "focus").message(), "missing field `focus` at line 1 column 63");
  EXPECT_EQ(read_object(*v->find("n"), "struct Selection").message(),
            "invalid type: integer `4294967296`, expected struct Selection at line 1 column 54");
  EXPECT_EQ(*read_f64(*v->find("n")), 4294967296.0);
  EXPECT_EQ(*read_i64(*anchor.find("offset")), -1);
  EXPECT_EQ(read_string(*v->find("f")).message(), "invalid type: floating point `1.5`, expected a string at line 1 column 62");
}

}  // namespace
}  // namespace docx::json

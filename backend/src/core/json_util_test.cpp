#include "core/json_util.h"

#include <gtest/gtest.h>

#include "core/api_error.h"

namespace quillory::backend {
namespace {

int status_of(std::string_view body) {
  try {
    parse_json_object(body);
  } catch (const ApiError& error) {
    return error.status();
  }
  return 0;
}

TEST(JsonUtil, BodiesMustBeSmallValidObjects) {
  EXPECT_EQ(status_of(R"({"a":1})"), 0);
  EXPECT_EQ(status_of("[1]"), 400);
  EXPECT_EQ(status_of("{\"a\":"), 400);
  EXPECT_EQ(status_of("{\"a\":\"\xff\"}"), 400);  // not UTF-8
  EXPECT_EQ(status_of(""), 400);
  EXPECT_EQ(status_of(std::string(kMaxJsonBody + 1, ' ')), 413);
}

std::string nested(int depth, std::string_view open = "[", std::string_view close = "]") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonUtil, NestingDeeperThanTheLimitIsRefusedBeforeParsing) {
  struct Case {
    std::string name;
    std::string text;
    bool too_deep;
  };
  const std::vector<Case> cases = {
      {"arrays at the limit", "{\"a\":" + nested(kMaxJsonDepth - 1) + "}", false},
      {"arrays one past the limit", "{\"a\":" + nested(kMaxJsonDepth) + "}", true},
      {"objects one past the limit", nested(kMaxJsonDepth + 1, "{\"k\":", "}"), true},
      {"100,000 arrays", nested(100000), true},
      {"100,000 unclosed arrays", std::string(100000, '['), true},
      {"brackets inside strings do not count", "{\"a\":\"" + std::string(1000, '[') + "\"}", false},
      {"an escaped quote does not end the string", "{\"a\":\"\\\"" + std::string(1000, '{') + "\"}", false},
      {"stray closers do not lend depth", std::string(1000, ']') + nested(kMaxJsonDepth + 1), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_nesting_exceeds(c.text), c.too_deep) << c.name;
    EXPECT_EQ(parse_json_bounded(c.text).is_discarded(), c.too_deep || c.text.front() != '{') << c.name;
    if (c.too_deep) {
      try {
        parse_json_object(c.text);
        ADD_FAILURE() << c.name << ": accepted";
      } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 400) << c.name;
        EXPECT_STREQ(error.what(), "El cuerpo de la petición anida demasiados niveles (como mucho 64).") << c.name;
      }
    }
  }
  // What is accepted can be written back and copied without exhausting the stack.
  const Json deepest = parse_json_object("{\"a\":" + nested(kMaxJsonDepth - 1) + "}");
  EXPECT_EQ(dump_json(Json(deepest)), "{\"a\":" + nested(kMaxJsonDepth - 1) + "}");
}

TEST(JsonUtil, SerialisingInvalidUtf8NeverThrows) {
  const Json value{{"name", std::string("mal\xff\xfe.md")}};
  std::string text;
  ASSERT_NO_THROW(text = dump_json(value));
  EXPECT_EQ(text, "{\"name\":\"mal\xEF\xBF\xBD\xEF\xBF\xBD.md\"}");
}

TEST(JsonUtil, Utf8Validation) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {{"año", true},          {"\xF0\x9F\x98\x80", true}, {"\xC3", false},
                                   {"\xC0\xAF", false},    {"\xED\xA0\x80", false},    {"\xF4\x90\x80\x80", false},
                                   {std::string(1, '\0'), true}};
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace quillory::backend

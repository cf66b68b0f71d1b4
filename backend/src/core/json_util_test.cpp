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

/*
 * Pins down the absent markers, the clamping of numbers and the exact messages for malformed
 * selections.
 */
#include "session/boundary_values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace docx {
namespace {

TEST(BoundaryValues, OptionalSentinels) {
  EXPECT_EQ(optional_whole(kAbsentWhole), std::nullopt);
  EXPECT_EQ(optional_whole(0), 0u);  // page 0 is a real, non-matching page
  EXPECT_EQ(optional_whole(3), 3u);
  EXPECT_EQ(optional_whole(4294967295.0), 4294967295u);
  // Too large for 32 bits, yet not the marker, so it saturates instead of becoming absent.
  EXPECT_EQ(optional_whole(1e12), 4294967295u);
  EXPECT_EQ(optional_whole(-2), 0u);
  EXPECT_EQ(optional_whole(std::nan("")), 0u);
  EXPECT_EQ(optional_flag(kAbsentFlag), std::nullopt);
  EXPECT_EQ(optional_flag(0), false);
  EXPECT_EQ(optional_flag(1), true);
  EXPECT_EQ(optional_flag(-5), true);
}

TEST(BoundaryValues, SelectionIsCheckedAndKeptAsWritten) {
  // The space before "focus" and the unknown field "x" would be lost if the text were rebuilt from
  // parsed values.
  const std::string good = R"({"anchor":{"paragraph":2,"offset":0}, "focus":{"paragraph":3,"offset":4},"x":1})";
  EXPECT_EQ(*checked_selection(good), good);
  EXPECT_EQ(*checked_selection(std::nullopt), std::nullopt);
  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[]", "invalid type: sequence, expected struct Selection at line 1 column 2"},
      {R"({"anchor":{"paragraph":1,"offset":0}})", "missing field `focus` at line 1 column 37"},
      {R"({"anchor":{"paragraph":1},"focus":{"paragraph":1,"offset":0}})",
       "missing field `offset` at line 1 column 25"},
      {R"({"anchor":{"paragraph":-1,"offset":0},"focus":null})",
       "invalid value: integer `-1`, expected u32 at line 1 column 25"},
      {R"({"anchor":{"paragraph":1,"offset":0},"focus":null})",
       "invalid type: null, expected struct CaretPosition at line 1 column 49"},
  };
  // Columns count up to the last character read: the missing focus is noticed at the closing
  // brace, column 37. Where anchor has a bad paragraph, the null focus is not reported, because
  // anchor is checked first.
  for (const auto& c : bad) EXPECT_EQ(checked_selection(c.text).message(), c.message) << c.text;
}

}  // namespace
}  // namespace docx

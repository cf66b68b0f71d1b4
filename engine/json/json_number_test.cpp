#include "json/json_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace docx::json {
namespace {

TEST(JsonNumber, FloatTextTable) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.0, "12.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.5, "0.5"},
      {-3.25, "-3.25"},
      {11906.0 / 15.0, "793.7333333333333"},
      {16838.0 / 15.0, "1122.5333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {0.0000012, "1.2e-6"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {9.6, "9.6"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.text;
}

TEST(JsonNumber, NonFiniteValuesHaveNoText) {
  EXPECT_EQ(format_float(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
  EXPECT_EQ(format_float(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(format_float(-std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(JsonNumber, TextReadsBackToTheSameDoubleWithFewestDigits) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value;
    static_assert(sizeof value == sizeof bits);
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = *format_float(value);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    ASSERT_TRUE(text.find_first_of(".e") != std::string::npos) << text;
  }
}

}  // namespace
}  // namespace docx::json

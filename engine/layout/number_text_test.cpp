#include "layout/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace docx::layout {
namespace {

std::string printf_text(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Values with no fixed form of 15 significant digits take printf's 17 digits exactly, the
// rounding of exact ties included; the appending and writing forms give the same bytes.
TEST(NumberText, SeventeenDigitsMatchPrintf) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> any(-5000.0, 5000.0);
  std::vector<double> values;
  for (int i = 0; i < 50000; ++i) {
    values.push_back(any(random));
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 110)));
    values.push_back(std::nextafter(std::round(any(random)) / 8.0, 1e300));
  }
  // Few binary digits at many scales: exact decimal expansions ending near the 17th digit.
  for (int k = 0; k < 70; ++k)
    for (std::uint64_t m = 1; m < 20000; m += 37) values.push_back(std::ldexp(static_cast<double>(m), -k));
  values.insert(values.end(), {1e-4, 9.99999999999999e14, 1e15, 1e-5, 123456789012345.67, 0.1 + 0.2, 5e-324, -1e300});

  int seventeen = 0;
  for (const double value : values) {
    const std::string text = json_number_text(value);
    std::string appended = "[";
    append_json_number_text(appended, value);
    EXPECT_EQ(appended, "[" + text);
    char written[kNumberTextCapacity];
    EXPECT_EQ(std::string(written, write_json_number_text(value, written)), text);
    if (std::strtod(printf_text("%.15g", value).c_str(), nullptr) == value) continue;
    ++seventeen;
    std::string expected = printf_text("%.17g", value);
    if (expected.find_first_of(".e") == std::string::npos) expected += ".0";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(shortest_number(value), printf_text("%.17g", value));
  }
  EXPECT_GT(seventeen, 40000);
}

}  // namespace
}  // namespace docx::layout

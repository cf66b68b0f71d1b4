/*
 * Pins down which texts parse as versions, how versions are ordered with and without build
 * metadata, and when a version counts as below a minimum. The helper turns literals into versions,
 * and the tests feed the results to the comparison functions.
 */
#include "semver.h"

#include <gtest/gtest.h>

namespace shell::updater {
namespace {

// For literals that must parse: a failure is recorded and a default version stands in, so the test
// carries on.
Semver v(const char* text) {
  auto parsed = Semver::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Semver{});
}

TEST(Semver, ParsesOnlyFullVersions) {
  for (const char* good : {"0.2.1", "1.0.0-alpha.1", "1.0.0+build.5", "1.0.0-rc.1+sha.0a1", "10.20.30", "1.0.0-x-y-z.--"}) {
    EXPECT_TRUE(Semver::parse(good)) << good;
  }
  // The last entry has 20 digits and exceeds UINT64_MAX, so it exercises the overflow check rather
  // than the syntax.
  for (const char* bad : {"", "1.0", "1", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0+", "1.0.0-01", "1.0.0-a..b", "v1.0.0",
                          " 1.0.0", "1.0.0-é", "1.x.0", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(Semver::parse(bad)) << bad;
  }
  const Semver full = v("1.2.3-rc.1+b.7");
  EXPECT_EQ(full.major, 1u);
  EXPECT_EQ(full.minor, 2u);
  EXPECT_EQ(full.patch, 3u);
  EXPECT_EQ(full.pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(full.build, (std::vector<std::string>{"b", "7"}));
}

TEST(Semver, PrecedenceFollowsSemanticVersioning) {
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0", "10.0.0"};
  // Only neighbours are compared, the second check with arguments swapped, so the array must stay
  // in ascending order.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_TRUE(compare_precedence(v(ascending[i]), v(ascending[i + 1])) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_total(v(ascending[i + 1]), v(ascending[i])) > 0);
  }
  EXPECT_TRUE(compare_precedence(v("1.0.0+a"), v("1.0.0+b")) == 0);
}

TEST(Semver, BuildMetadataDecidesOnlyWhenAllElseIsEqual) {
  EXPECT_TRUE(compare_total(v("1.0.0"), v("1.0.0+1")) < 0);
  EXPECT_TRUE(compare_total(v("1.0.0+2"), v("1.0.0+10")) < 0);
  EXPECT_TRUE(compare_total(v("1.0.0+9"), v("1.0.0+a")) < 0);
  EXPECT_TRUE(compare_total(v("1.0.0+a"), v("1.0.0+a.b")) < 0);
  // Equal in value, yet the total order must still tell these two apart.
  EXPECT_TRUE(compare_total(v("1.0.0+01"), v("1.0.0+1")) != 0);
  EXPECT_TRUE(compare_total(v("1.0.0+x.7"), v("1.0.0+x.7")) == 0);
  EXPECT_TRUE(compare_total(v("1.0.0+zzz"), v("1.0.1")) < 0);
}

TEST(Semver, MinimumVersionRule) {
  const Semver current = v("0.2.1");
  // Only a lower-case "v" is dropped, so "V0.3.0" is unreadable and gives false. The no-break
  // space literal is split from "0.3.0" because a hex escape would otherwise swallow the following
  // digit.
  const struct {
    std::optional<std::string_view> minimum;
    bool below;
  } cases[] = {
      {std::nullopt, false},
      {"0.3.0", true},
      {"0.2.1", false},
      {"0.2.0", false},
      {"  v0.3.0\t", true},
      {"vv0.3.0", true},
      {"V0.3.0", false},
      {"\xC2\xA0" "0.3.0" "\xE3\x80\x80", true},  // no-break space, ideographic space
      {"0.3", false},
      {"", false},
      {"v", false},
      {"0.2.1-rc.1", false},
      {"0.2.1+build.2", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_below_minimum(current, c.minimum), c.below) << (c.minimum ? *c.minimum : "(none)");
  }
  EXPECT_TRUE(is_below_minimum(v("0.3.0-beta.1"), "0.3.0"));
  // Build metadata ranks above none, so this version is already past the plain 0.3.0.
  EXPECT_FALSE(is_below_minimum(v("0.3.0+build.1"), "0.3.0"));
}

}  // namespace
}  // namespace shell::updater

/*
 * Checks the access rules one at a time through tables of accepted and refused values, with near
 * misses that a prefix or loose comparison would let through.
 */
#include "http/access.h"

#include <gtest/gtest.h>

namespace quillory::backend {
namespace {

TEST(AccessPolicy, TokenMustMatchExactly) {
  const AccessPolicy policy("abc123", "127.0.0.1", 8089, false);
  struct Case {
    const char* given;
    bool ok;
  };
  // The refused values cover an empty token, one character too few, one too many, different case
  // and a wrong last character.
  for (const Case& c : std::vector<Case>{{"abc123", true}, {"", false}, {"abc12", false}, {"abc1234", false},
                                         {"ABC123", false}, {"abc124", false}}) {
    EXPECT_EQ(policy.token_matches(c.given), c.ok) << c.given;
  }
  // Only a development launch may run without a token; then nothing is checked.
  EXPECT_TRUE(AccessPolicy("", "127.0.0.1", 8089, true).token_matches("anything"));
}

TEST(AccessPolicy, HostMustBeOurLoopbackAddressAndPort) {
  const AccessPolicy policy("t", "127.0.0.1", 8089, false);
  struct Case {
    const char* host;
    bool ok;
  };
  // Host names match in any case, but the port has to be present and equal.
  for (const Case& c : std::vector<Case>{{"127.0.0.1:8089", true},
                                         {"localhost:8089", true},
                                         {"LOCALHOST:8089", true},
                                         {"127.0.0.1:8090", false},
                                         {"127.0.0.1", false},
                                         {"evil.example:8089", false},
                                         {"", false}}) {
    EXPECT_EQ(policy.host_allowed(c.host), c.ok) << c.host;
  }
}

TEST(AccessPolicy, OnlyTheShellOriginUnlessInDevelopment) {
  const AccessPolicy normal("t", "127.0.0.1", 1, false);
  const AccessPolicy dev("t", "127.0.0.1", 1, true);
  EXPECT_TRUE(normal.origin_allowed("quillory://app"));
  EXPECT_FALSE(normal.origin_allowed("http://localhost:5173"));
  // An origin that merely begins with the allowed one is refused.
  EXPECT_FALSE(normal.origin_allowed("quillory://app.evil"));
  EXPECT_TRUE(dev.origin_allowed("http://localhost:5173"));
  EXPECT_TRUE(dev.origin_allowed("http://127.0.0.1:5173"));
  EXPECT_FALSE(dev.origin_allowed("http://localhost:5174"));
}

}  // namespace
}  // namespace quillory::backend

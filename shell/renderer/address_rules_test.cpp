/*
 * Checks the address rule through tables that pair an input with its expected verdict, first for
 * numeric addresses, then for whole URLs, and last checks trimming and parsing alone. Most inputs
 * are literals; the few host names are expected to be refused.
 */
#include "renderer/address_rules.h"

#include <gtest/gtest.h>

namespace shell::renderer {
namespace {

TEST(PublicIp, RefusesPrivateLoopbackLinkLocalMulticastAndReservedRanges) {
  const std::pair<const char*, bool> cases[] = {
      {"0.1.2.3", false},       {"10.1.2.3", false},      {"100.64.0.1", false},     {"100.127.255.255", false},
      {"127.0.0.1", false},     {"169.254.169.254", false}, {"172.16.0.1", false},  {"172.31.255.255", false},
      {"192.168.1.1", false},   {"224.0.0.1", false},     {"239.255.255.255", false}, {"255.255.255.255", false},
      {"100.63.255.255", true}, {"100.128.0.1", true},    {"172.32.0.1", true},      {"172.15.255.255", true},
      {"240.0.0.1", false},     {"255.255.255.254", false}, {"8.8.8.8", true},       {"198.51.100.10", true},
      {"::", false},            {"::1", false},           {"fc00::1", false},        {"fd00::1", false},
      {"fe80::1", false},       {"febf::1", false},       {"ff02::1", false},        {"::ffff:127.0.0.1", false},
      {"::ffff:10.0.0.1", false}, {"::ffff:8.8.8.8", true}, {"fec0::1", true},       {"2001:db8::1", true},
      // IPv6 forms that embed an IPv4 address are judged by it.
      {"::8.8.8.8", true},      {"::127.0.0.1", false},   {"::10.1.2.3", false},     {"::240.0.0.1", false},
      {"::ffff:240.0.0.1", false}, {"64:ff9b::7f00:1", false}, {"64:ff9b::808:808", true},
      {"2002:7f00:1::1", false}, {"2002:a9fe:a9fe::1", false}, {"2002:808:808::1", true},
  };
  for (const auto& [text, expected] : cases) {
    auto verdict = is_public_ip_text(text);
    // Stops before the dereference below, which is undefined on an empty optional.
    ASSERT_TRUE(verdict.has_value()) << text;
    EXPECT_EQ(*verdict, expected) << text;
  }
  // A host name gives no verdict at all, which differs from a refusal.
  EXPECT_FALSE(is_public_ip_text("example.org").has_value());
}

TEST(PublicHttpUrl, AcceptsOnlyPublicHttpAddresses) {
  // Hosts in unusual number forms must be refused too: in 0x7f.1 the last part fills the three
  // remaining bytes, giving 127.0.0.1. An empty host and a name that cannot resolve are refused as
  // well.
  const std::pair<const char*, bool> cases[] = {
      {"http://8.8.8.8/", true},
      {"https://100.128.0.1:8443/a?b", true},
      {"http://100.63.255.255/", true},
      {"http://172.32.0.1/", true},
      {"http://240.0.0.1/", false},
      {"http://[::127.0.0.1]/", false},
      {"http://[64:ff9b::a9fe:a9fe]/latest/meta-data", false},
      {"http://[2002:a00:1::]/", false},
      {"HTTP://8.8.8.8/", true},
      {"file:///etc/passwd", false},
      {"data:text/html,<p>x</p>", false},
      {"ftp://8.8.8.8/", false},
      {"http://localhost/", false},
      {"http://user@8.8.8.8/", false},
      {"http://:secret@8.8.8.8/", false},
      {"http://10.1.2.3/", false},
      {"http://100.64.0.1/", false},
      {"http://169.254.169.254/latest/meta-data", false},
      {"http://[::1]/", false},
      {"http://[fd00::1]/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"http://2130706433/", false},  // 127.0.0.1 as one number
      {"http://0x7f.1/", false},
      {"http:///path", false},
      {"http://host.invalid/", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_public_http_url(url), expected) << url;
}

TEST(UrlParsing, TrimsUnicodeSpaceAndKeepsBracketlessHost) {
  // The ends hold a no-break space (two bytes) and an ideographic space (three bytes), so trimming
  // must go by character.
  EXPECT_EQ(trim_unicode_space("\xc2\xa0 \thttps://a.example/\n\xe3\x80\x80"), "https://a.example/");
  EXPECT_EQ(trim_unicode_space("   "), "");
  auto parsed = parse_absolute_url("HTTPS://[2001:db8::1]:8443/x");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->scheme, "https");
  EXPECT_EQ(parsed->host, "2001:db8::1");
  EXPECT_EQ(parsed->port, 8443);
  // Neither text has a scheme, so neither is an absolute URL.
  EXPECT_FALSE(parse_absolute_url("not a url"));
  EXPECT_FALSE(parse_absolute_url("/relative/path"));
}

}  // namespace
}  // namespace shell::renderer

/*
 * Checks the address guard on literal IPv4 and IPv6 addresses without opening a connection.
 * address() turns text and a port into the socket structure the guard takes. One test runs a table
 * through is_public_address, the other adds a policy that lists a loopback port.
 */
#include "net/address_guard.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

namespace quillory::backend {
namespace {

sockaddr_storage address(const std::string& text, int port) {
  sockaddr_storage storage{};
  if (text.find(':') != std::string::npos) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    // Network byte order, which loopback_port turns back with ntohs.
    in6->sin6_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &in6->sin6_addr), 1) << text;
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(inet_pton(AF_INET, text.c_str(), &in4->sin_addr), 1) << text;
  }
  return storage;
}

TEST(AddressGuard, OnlyPublicAddressesPass) {
  const struct {
    const char* address;
    bool is_public;
  } cases[] = {
      {"93.184.216.34", true},     {"8.8.8.8", true},         {"2606:4700::1111", true},
      {"127.0.0.1", false},        {"127.9.9.9", false},      {"10.0.0.1", false},
      {"172.16.5.4", false},       {"172.31.255.255", false}, {"172.32.0.1", true},
      {"192.168.1.1", false},      {"169.254.169.254", false}, {"100.64.0.1", false},
      {"0.0.0.0", false},          {"224.0.0.1", false},      {"255.255.255.255", false},
      {"198.18.0.1", false},       {"::1", false},            {"::", false},
      {"fe80::1", false},          {"fd00::1", false},        {"ff02::1", false},
      {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false}, {"::ffff:8.8.8.8", true},
      {"64:ff9b::a00:1", false},   {"2001:db8::1", false},
      // IPv6 forms that embed an IPv4 address are judged by it.
      {"::127.0.0.1", false},      {"::10.0.0.1", false},     {"::8.8.8.8", true},
      {"::ffff:240.0.0.1", false}, {"64:ff9b::7f00:1", false}, {"64:ff9b::808:808", true},
      {"2002:7f00:1::1", false},   {"2002:a9fe:a9fe::1", false}, {"2002:808:808::1", true},
      {"240.0.0.1", false},        {"192.0.2.1", false},      {"2002:c000:0201::1", false},
  };
  for (const auto& c : cases) {
    const sockaddr_storage storage = address(c.address, 80);
    // EXPECT goes on after a failure, so the address is printed to name the row.
    EXPECT_EQ(is_public_address(reinterpret_cast<const sockaddr*>(&storage)), c.is_public) << c.address;
  }
}

TEST(AddressGuard, AllowlistOpensOnlyTheListedLoopbackPorts) {
  FetchPolicy policy;
  policy.allowed_loopback_ports = {4100};
  const auto allowed = [&](const char* text, int port) {
    const sockaddr_storage storage = address(text, port);
    return address_allowed(reinterpret_cast<const sockaddr*>(&storage), policy);
  };
  // Loopback passes in both families on 4100; with 4101 the same address fails, as the set does
  // not hold that port.
  EXPECT_TRUE(allowed("127.0.0.1", 4100));
  EXPECT_TRUE(allowed("::1", 4100));
  EXPECT_FALSE(allowed("127.0.0.1", 4101));
  EXPECT_FALSE(allowed("10.0.0.1", 4100));  // the allowlist is for loopback only
  EXPECT_FALSE(allowed("192.168.0.2", 4100));
}

}  // namespace
}  // namespace quillory::backend

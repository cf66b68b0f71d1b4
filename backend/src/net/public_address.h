#pragma once
// The public-address rule shared by the backend's own fetches and the page reader: which
// peers may be reached when a page or a model chooses the address. IPv6 forms that embed
// an IPv4 address (compatible ::a.b.c.d, mapped ::ffff:a.b.c.d, NAT64 64:ff9b::a.b.c.d,
// 6to4 2002:aabb:ccdd::) are judged by the IPv4 address they embed.
#include <sys/socket.h>

#include <cstdint>

namespace quillory::net {

enum class AddressRule {
  // Refuses the unspecified, private, shared, loopback, link-local, multicast and
  // reserved (240.0.0.0/4) ranges.
  PageReader,
  // Also refuses the ranges set aside for documentation, benchmarks and protocol
  // assignments, which no real server uses.
  BackendFetch,
};

bool is_public_ipv4(std::uint32_t host_order, AddressRule rule);
bool is_public_ipv6(const std::uint8_t* bytes16, AddressRule rule);
// False for anything but an IPv4 or IPv6 socket address.
bool is_public_address(const sockaddr* address, AddressRule rule);

}  // namespace quillory::net

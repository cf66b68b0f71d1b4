/*
 * Decides whether a peer address counts as public by testing it against fixed tables of IPv4
 * ranges and a few IPv6 prefixes. A socket address is copied out by family and handed to the IPv4
 * or IPv6 check, and IPv6 forms that carry an IPv4 address are sent on to the IPv4 check, so both
 * families share one set of tables. The functions keep no state, and IPv4 values are compared in
 * host byte order throughout.
 */
#include "net/public_address.h"

#include <netinet/in.h>

#include <array>
#include <cstring>
#include <initializer_list>

namespace quillory::net {
namespace {

// The base must have no bits set below the prefix, because in_any masks the address but compares
// the base as it stands.
struct V4Range {
  std::uint32_t base;
  int bits;
};

constexpr std::array<V4Range, 9> kNeverPublicV4 = {{
    {0x00000000, 8},   // this network
    {0x0A000000, 8},   // private
    {0x64400000, 10},  // shared address space
    {0x7F000000, 8},   // loopback
    {0xA9FE0000, 16},  // link-local
    {0xAC100000, 12},  // private
    {0xC0A80000, 16},  // private
    {0xE0000000, 4},   // multicast
    {0xF0000000, 4},   // reserved, with the broadcast address
}};

constexpr std::array<V4Range, 5> kUnusedV4 = {{
    {0xC0000000, 24},  // protocol assignments
    {0xC0000200, 24},  // documentation
    {0xC6120000, 15},  // benchmarks
    {0xC6336400, 24},  // documentation
    {0xCB007100, 24},  // documentation
}};

template <std::size_t N>
bool in_any(std::uint32_t address, const std::array<V4Range, N>& ranges) {
  for (const V4Range& range : ranges) {
    const std::uint32_t mask = range.bits == 0 ? 0 : ~std::uint32_t{0} << (32 - range.bits);
    if ((address & mask) == range.base) return true;
  }
  return false;
}

std::uint32_t v4_at(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

bool starts_with(const std::uint8_t* bytes, std::initializer_list<std::uint8_t> prefix) {
  return std::memcmp(bytes, prefix.begin(), prefix.size()) == 0;
}

}  // namespace

bool is_public_ipv4(std::uint32_t host_order, AddressRule rule) {
  if (in_any(host_order, kNeverPublicV4)) return false;
  return rule != AddressRule::BackendFetch || !in_any(host_order, kUnusedV4);
}

bool is_public_ipv6(const std::uint8_t* b, AddressRule rule) {
  // ::/96 (with :: and ::1), ::ffff:0:0/96 and 64:ff9b::/96 end in the IPv4 address.
  if (starts_with(b, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) || starts_with(b, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}) ||
      starts_with(b, {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0})) {
    return is_public_ipv4(v4_at(b + 12), rule);
  }
  if (starts_with(b, {0x20, 0x02})) return is_public_ipv4(v4_at(b + 2), rule);  // 6to4
  if ((b[0] & 0xfe) == 0xfc) return false;                                       // unique local
  // The mask keeps the top two bits of the second byte, which covers fe80 through febf.
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;                       // link-local
  if (b[0] == 0xff) return false;                                                // multicast
  if (rule == AddressRule::BackendFetch) {
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return false;         // old site-local
    if (starts_with(b, {0x20, 0x01, 0x0d, 0xb8})) return false;      // documentation
    if (starts_with(b, {0x01, 0x00, 0, 0, 0, 0, 0, 0})) return false;  // discard
  }
  return true;
}

bool is_public_address(const sockaddr* address, AddressRule rule) {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    return is_public_ipv4(ntohl(in.sin_addr.s_addr), rule);
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 in{};
    std::memcpy(&in, address, sizeof in);
    return is_public_ipv6(in.sin6_addr.s6_addr, rule);
  }
  return false;
}

}  // namespace quillory::net

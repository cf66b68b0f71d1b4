#include "net/address_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace quillory::backend {
namespace {

struct V4Range {
  std::uint32_t base;
  int bits;
};

// Reserved, private, shared, loopback, link-local, documentation, benchmark, multicast.
constexpr std::array<V4Range, 15> kBlockedV4 = {{
    {0x00000000, 8},  {0x0A000000, 8},  {0x64400000, 10}, {0x7F000000, 8},  {0xA9FE0000, 16},
    {0xAC100000, 12}, {0xC0000000, 24}, {0xC0000200, 24}, {0xC0A80000, 16}, {0xC6120000, 15},
    {0xC6336400, 24}, {0xCB007100, 24}, {0xE0000000, 4},  {0xF0000000, 4},  {0xFFFFFFFF, 32},
}};

bool public_v4(std::uint32_t host_order) {
  for (const V4Range& range : kBlockedV4) {
    const std::uint32_t mask = range.bits == 0 ? 0 : ~std::uint32_t{0} << (32 - range.bits);
    if ((host_order & mask) == range.base) return false;
  }
  return true;
}

std::uint32_t v4_from(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

bool public_v6(const std::uint8_t* b) {
  static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  static constexpr std::uint8_t kNat64Prefix[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::memcmp(b, kMappedPrefix, 12) == 0 || std::memcmp(b, kNat64Prefix, 12) == 0) return public_v4(v4_from(b + 12));
  bool leading_zero = true;  // ::, ::1 and the old v4-compatible form
  for (int i = 0; i < 12; ++i) leading_zero = leading_zero && b[i] == 0;
  if (leading_zero) return false;
  if ((b[0] & 0xfe) == 0xfc) return false;                 // unique local
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;  // link-local
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return false;  // old site-local
  if (b[0] == 0xff) return false;                           // multicast
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return false;  // documentation
  if (b[0] == 0x01 && b[1] == 0x00 && b[2] == 0 && b[3] == 0 && b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 0) {
    return false;  // discard prefix
  }
  return true;
}

bool loopback_port(const sockaddr* address, int* port) {
  if (address->sa_family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    *port = ntohs(in.sin_port);
    return (ntohl(in.sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 in{};
    std::memcpy(&in, address, sizeof in);
    *port = ntohs(in.sin6_port);
    return IN6_IS_ADDR_LOOPBACK(&in.sin6_addr);
  }
  return false;
}

}  // namespace

bool is_public_address(const sockaddr* address) {
  if (address == nullptr) return false;
  if (address->sa_family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    return public_v4(ntohl(in.sin_addr.s_addr));
  }
  if (address->sa_family == AF_INET6) {
    sockaddr_in6 in{};
    std::memcpy(&in, address, sizeof in);
    return public_v6(in.sin6_addr.s6_addr);
  }
  return false;
}

bool address_allowed(const sockaddr* address, const FetchPolicy& policy) {
  if (is_public_address(address)) return true;
  int port = 0;
  return address != nullptr && loopback_port(address, &port) && policy.allowed_loopback_ports.count(port) > 0;
}

}  // namespace quillory::backend

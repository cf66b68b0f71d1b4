/*
 * Decides whether a peer address may be connected to: public addresses pass by the shared net::
 * rule, others only as loopback on a port the policy lists.
 */
#include "net/address_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "net/public_address.h"

namespace quillory::backend {
namespace {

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
  return net::is_public_address(address, net::AddressRule::BackendFetch);
}

bool address_allowed(const sockaddr* address, const FetchPolicy& policy) {
  if (is_public_address(address)) return true;
  int port = 0;
  return address != nullptr && loopback_port(address, &port) && policy.allowed_loopback_ports.count(port) > 0;
}

}  // namespace quillory::backend

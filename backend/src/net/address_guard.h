#pragma once
// Which peers an outbound fetch chosen by the model or a page may connect to: public
// addresses only. The check runs on the address actually connected, after name
// resolution and again for every redirect hop.
#include <sys/socket.h>

#include <set>

namespace quillory::backend {

struct FetchPolicy {
  // Loopback ports that tests open for their stand-in servers; empty in the product.
  std::set<int> allowed_loopback_ports;
};

bool is_public_address(const sockaddr* address);
bool address_allowed(const sockaddr* address, const FetchPolicy& policy);

}  // namespace quillory::backend

#pragma once
// A loopback HTTP proxy for the reader's pages: every connection a page makes (page loads,
// redirects, sub-resources, fetches, sockets) goes through it, and it connects only to
// addresses that pass the public-address rule, to the very address it checked. It asks
// for a credential made at start (Proxy-Authorization, Basic) that only the reader's web
// views are given, so other local programs cannot use it as a relay.
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "renderer/outcome.h"

namespace shell::renderer {

// Decides whether the proxy may connect to these resolved addresses.
using AddressCheck = std::function<bool(const std::vector<sockaddr_storage>&)>;

// What the reader's web views answer when the proxy asks who they are (Basic).
struct ProxyCredential {
  std::string user;
  std::string password;
};

class AddressFilterProxy {
 public:
  // Listens on 127.0.0.1 with a system-chosen port. The default check is all_public.
  static Outcome<std::unique_ptr<AddressFilterProxy>> start(AddressCheck check = {});
  AddressFilterProxy(const AddressFilterProxy&) = delete;
  AddressFilterProxy& operator=(const AddressFilterProxy&) = delete;
  ~AddressFilterProxy();

  // "http://127.0.0.1:<port>"
  const std::string& url() const { return url_; }
  // New at every start: the user "lector" and 64 random hexadecimal digits.
  const ProxyCredential& credential() const { return credential_; }
  // The value of the Proxy-Authorization header it expects.
  const std::string& authorization() const;

  struct State;

 private:
  AddressFilterProxy() = default;
  std::string url_;
  ProxyCredential credential_;
  std::shared_ptr<State> state_;
  int listener_ = -1;
  std::thread accept_;
};

}  // namespace shell::renderer

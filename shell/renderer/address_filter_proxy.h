#pragma once
// A loopback HTTP proxy for the reader's pages: every connection a page makes (page loads,
// redirects, sub-resources, fetches, sockets) goes through it, and it connects only to
// addresses that pass the public-address rule, to the very address it checked.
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

class AddressFilterProxy {
 public:
  // Listens on 127.0.0.1 with a system-chosen port. The default check is all_public.
  static Outcome<std::unique_ptr<AddressFilterProxy>> start(AddressCheck check = {});
  AddressFilterProxy(const AddressFilterProxy&) = delete;
  AddressFilterProxy& operator=(const AddressFilterProxy&) = delete;
  ~AddressFilterProxy();

  // "http://127.0.0.1:<port>"
  const std::string& url() const { return url_; }

  struct State;

 private:
  AddressFilterProxy() = default;
  std::string url_;
  int listener_ = -1;
  std::thread accept_;
};

}  // namespace shell::renderer

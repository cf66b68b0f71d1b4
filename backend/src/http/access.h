#pragma once
// Who may talk to the service: the launch token, the loopback Host header and the page's origin.
#include <string>
#include <string_view>
#include <vector>

namespace quillory::backend {

inline constexpr std::string_view kShellOrigin = "quillory://app";

class AccessPolicy {
 public:
  AccessPolicy(std::string token, std::string host, int port, bool dev);

  // Constant-time in the given text; with no launch token (development only) anything passes.
  bool token_matches(std::string_view given) const;
  // Guards against DNS rebinding: the Host must name our own loopback address and port.
  bool host_allowed(std::string_view host_header) const;
  bool origin_allowed(std::string_view origin) const;

 private:
  std::string token_;
  std::vector<std::string> hosts_;
  std::vector<std::string> origins_;
};

}  // namespace quillory::backend

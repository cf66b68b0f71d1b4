/*
 * Decides whether a request is acceptable through three separate checks, each against values fixed
 * at construction. Host names are stored in lower case with their port and compared whole, so a
 * missing or different port is a mismatch; origins are compared exactly, case included.
 */
#include "http/access.h"

#include <algorithm>
#include <cctype>

namespace quillory::backend {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

AccessPolicy::AccessPolicy(std::string token, std::string host, int port, bool dev) : token_(std::move(token)) {
  std::string suffix = ":";
  suffix.append(std::to_string(port));
  hosts_.push_back(lower(host).append(suffix));
  if (host == "127.0.0.1") hosts_.push_back(std::string("localhost").append(suffix));
  origins_.emplace_back(kShellOrigin);
  if (dev) {
    origins_.emplace_back("http://localhost:5173");
    origins_.emplace_back("http://127.0.0.1:5173");
  }
}

bool AccessPolicy::token_matches(std::string_view given) const {
  if (token_.empty()) return true;
  unsigned char diff = given.size() == token_.size() ? 0 : 1;
  // The loop runs over the full stored token whatever was given. For "abc123" against "abc12",
  // diff starts at 1 because the lengths differ, and later matches cannot clear it.
  for (std::size_t i = 0; i < token_.size(); ++i) {
    const char g = i < given.size() ? given[i] : '\0';
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(g) ^ static_cast<unsigned char>(token_[i])));
  }
  return diff == 0;
}

bool AccessPolicy::host_allowed(std::string_view host_header) const {
  const std::string host = lower(host_header);
  return std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end();
}

bool AccessPolicy::origin_allowed(std::string_view origin) const {
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

}  // namespace quillory::backend

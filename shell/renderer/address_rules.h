#pragma once
// The public-address rule: the reader opens only http(s) pages whose host resolves to
// public addresses, and its pages may reach nothing else.
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::renderer {

bool is_public_ipv4(const in_addr& address);
bool is_public_ipv6(const in6_addr& address);
// False for anything but an IPv4 or IPv6 socket address.
bool is_public_address(const sockaddr* address);
// Parses a numeric IPv4 or IPv6 text; nothing when it is not one.
std::optional<bool> is_public_ip_text(std::string_view text);

// Trims Unicode white space from both ends of valid UTF-8 text.
std::string trim_unicode_space(std::string_view text);

struct ParsedUrl {
  std::string scheme;  // lower case
  std::string host;    // without brackets
  int port = -1;       // explicit port, or -1
  bool has_userinfo = false;
};
// Absolute URLs only; nothing when the text is not one.
std::optional<ParsedUrl> parse_absolute_url(std::string_view text);

// Resolves host and port through the system resolver (an address literal resolves to
// itself). Empty on failure.
std::vector<sockaddr_storage> resolve_host(const std::string& host, int port);

// True when every resolved address is public.
bool all_public(const std::vector<sockaddr_storage>& addresses);

// http or https, no user name or password, a host, and every address it resolves to public.
bool is_public_http_url(const ParsedUrl& url);
bool is_public_http_url(std::string_view url);

}  // namespace shell::renderer

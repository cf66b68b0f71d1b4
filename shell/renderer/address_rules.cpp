/*
 * Decides whether the page reader may open a URL or an address. A URL is parsed by GLib, its host
 * goes through the system resolver, and each resulting address is judged by the shared
 * public-address rule in its PageReader form. Text that does not parse and hosts that do not
 * resolve end in refusal.
 */
#include "renderer/address_rules.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netdb.h>

#include <cstring>
#include <memory>

#include "net/public_address.h"

namespace shell::renderer {

bool is_public_ipv4(const in_addr& address) {
  return quillory::net::is_public_ipv4(ntohl(address.s_addr), quillory::net::AddressRule::PageReader);
}

bool is_public_ipv6(const in6_addr& address) {
  return quillory::net::is_public_ipv6(address.s6_addr, quillory::net::AddressRule::PageReader);
}

bool is_public_address(const sockaddr* address) {
  return quillory::net::is_public_address(address, quillory::net::AddressRule::PageReader);
}

std::optional<bool> is_public_ip_text(std::string_view text) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  in_addr v4{};
  if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) return is_public_ipv4(v4);
  in6_addr v6{};
  if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) return is_public_ipv6(v6);
  return std::nullopt;
}

std::string trim_unicode_space(std::string_view text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // The GLib steps below require valid UTF-8, so other text is returned untrimmed.
  if (!g_utf8_validate(begin, static_cast<gssize>(text.size()), nullptr)) return std::string(text);
  while (begin < end && g_unichar_isspace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    // Steps back a whole character, so a space of several bytes is removed complete.
    const char* last = g_utf8_find_prev_char(begin, end);
    if (last == nullptr || !g_unichar_isspace(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

std::optional<ParsedUrl> parse_absolute_url(std::string_view text) {
  const std::string copy(text);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(copy.c_str(),
                          static_cast<GUriFlags>(G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_HAS_PASSWORD), &error);
  if (uri == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::unique_ptr<GUri, decltype(&g_uri_unref)> owner(uri, g_uri_unref);
  ParsedUrl parsed;
  parsed.scheme = g_uri_get_scheme(uri);
  if (const char* host = g_uri_get_host(uri)) parsed.host = host;
  parsed.port = g_uri_get_port(uri);
  const char* user = g_uri_get_user(uri);
  parsed.has_userinfo = (user != nullptr && *user != '\0') || g_uri_get_password(uri) != nullptr;
  return parsed;
}

std::vector<sockaddr_storage> resolve_host(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver could list each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  std::vector<sockaddr_storage> addresses;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return addresses;
  for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    sockaddr_storage copy{};
    std::memcpy(&copy, entry->ai_addr, entry->ai_addrlen);
    addresses.push_back(copy);
  }
  freeaddrinfo(found);
  return addresses;
}

bool all_public(const std::vector<sockaddr_storage>& addresses) {
  // An empty list would pass the loop, so a failed lookup has to be refused here.
  if (addresses.empty()) return false;
  for (const auto& address : addresses) {
    if (!is_public_address(reinterpret_cast<const sockaddr*>(&address))) return false;
  }
  return true;
}

bool is_public_http_url(const ParsedUrl& url) {
  if (url.scheme != "http" && url.scheme != "https") return false;
  if (url.has_userinfo) return false;
  if (url.host.empty()) return false;
  // The parser gives -1 when the URL names no port; https then resolves with 443.
  const int port = url.port >= 0 ? url.port : (url.scheme == "http" ? 80 : 443);
  return all_public(resolve_host(url.host, port));
}

bool is_public_http_url(std::string_view url) {
  auto parsed = parse_absolute_url(url);
  return parsed && is_public_http_url(*parsed);
}

}  // namespace shell::renderer

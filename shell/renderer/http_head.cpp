/*
 * Turns the text of an HTTP/1.x request head into a method, a target and a list of headers, and
 * gives nothing at the first malformed part. Header lookup ignores letter case and keeps
 * duplicates in order, and the secret check is built on that lookup. The generator makes secrets
 * of the kind such a check can compare.
 */
#include "renderer/http_head.h"

#include <sodium.h>

namespace shell::renderer {
namespace {

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Maps ASCII letters only, so the result does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<RequestHead> parse_request_head(std::string_view head) {
  RequestHead parsed;
  size_t line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const size_t first_space = request_line.find(' ');
  const size_t last_space = request_line.rfind(' ');
  // Equal positions mean a single space, so one of the three parts is missing. Further spaces fall
  // inside the target: "GET /a b HTTP/1.1" gives "/a b", which the character check below refuses.
  if (first_space == std::string_view::npos || first_space == last_space) return std::nullopt;
  parsed.method = std::string(request_line.substr(0, first_space));
  parsed.target = std::string(request_line.substr(first_space + 1, last_space - first_space - 1));
  const std::string_view version = request_line.substr(last_space + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
  if (parsed.method.empty() || parsed.target.empty()) return std::nullopt;
  for (char c : parsed.method) {
    if (!is_token_char(c)) return std::nullopt;
  }
  for (char c : parsed.target) {
    if (c <= ' ' || c == 0x7F) return std::nullopt;
  }
  // line_end marks the line break before the next header; once no break is found, the line just
  // read was the last.
  while (line_end != std::string_view::npos) {
    const size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    // A blank before the colon, as in "Host : x", is refused here.
    for (char c : name) {
      if (!is_token_char(c)) return std::nullopt;
    }
    parsed.headers.emplace_back(std::string(name), std::string(trim_blanks(line.substr(colon + 1))));
  }
  return parsed;
}

// The views point into the head's own strings, so the head must outlive them unchanged.
std::vector<std::string_view> header_values(const RequestHead& head, std::string_view name) {
  std::vector<std::string_view> values;
  for (const auto& [key, value] : head.headers) {
    if (equals_ignoring_ascii_case(key, name)) values.emplace_back(value);
  }
  return values;
}

bool carries_secret(const RequestHead& head, std::string_view name, const std::string& secret) {
  bool matched = false;
  for (std::string_view value : header_values(head, name)) {
    // Sizes are compared first because sodium_memcmp reads the same length from both sides. The
    // loop goes on after a match.
    if (value.size() == secret.size() && sodium_memcmp(value.data(), secret.data(), secret.size()) == 0) matched = true;
  }
  return matched;
}

std::optional<std::string> random_secret() {
  // Only a negative result is a failure; repeated calls return 1.
  if (sodium_init() < 0) return std::nullopt;
  unsigned char random[32];
  randombytes_buf(random, sizeof random);
  // Two digits for each of 32 bytes and the terminator make 65.
  char hex[2 * sizeof random + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  return std::string(hex);
}

}  // namespace shell::renderer

#pragma once
// The head of one HTTP/1.x request as the page reader's service reads it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::renderer {

struct RequestHead {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // values without surrounding blanks
};

// Parses the request line and header lines (the text before the blank line).
std::optional<RequestHead> parse_request_head(std::string_view head);

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Every value of the headers named `name` (letter case ignored).
std::vector<std::string_view> header_values(const RequestHead& head, std::string_view name);

// True when some header named `name` carries exactly `secret`, compared in constant time.
bool carries_secret(const RequestHead& head, std::string_view name, const std::string& secret);

// 32 bytes from the system's secure random source as 64 lower-case hexadecimal digits;
// nothing when that source cannot be used.
std::optional<std::string> random_secret();

}  // namespace shell::renderer

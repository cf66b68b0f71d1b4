#pragma once
// HTTPS-only GET requests with libcurl: certificates are checked against the system
// store (or one extra CA file), redirects must stay on https, and bodies are capped.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell::updater {

struct HttpsOptions {
  // Empty: the system certificate store.
  std::string ca_file;
  std::uint64_t max_body_bytes = 1 << 20;
};

struct HttpsResponse {
  long status = 0;
  std::vector<std::uint8_t> body;
};

// Called after each received chunk with its length and the announced total size.
using ChunkCallback = std::function<void(std::uint64_t length, std::optional<std::uint64_t> total)>;

// Fails (error text, nothing returned) on transport errors, certificate problems, a
// non-https address or redirect, and a body above the cap. Chunks are reported only
// for successful (2xx) responses.
std::optional<HttpsResponse> https_get(const std::string& url, const HttpsOptions& options,
                                       const ChunkCallback& on_chunk, std::string* error);

// Parses an absolute URL and returns its normalised text, or nullopt with the
// parser's reason.
std::optional<std::string> parse_absolute_url(const std::string& text, std::string* error);

bool is_https_url(const std::string& normalised_url);

}  // namespace shell::updater

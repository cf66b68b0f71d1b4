#pragma once
// Outbound HTTP over libcurl: TLS verified against the system store, time and size caps,
// cancellation within a poll interval, and, for fetches chosen by the model or a page,
// the public-address guard on every connection (redirects included).
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/address_guard.h"

namespace quillory::backend {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout{120000};
  std::chrono::milliseconds connect_timeout{10000};
  std::size_t max_bytes = 8u * 1024u * 1024u;
  int max_redirects = 0;
  // Set for fetches whose address came from the model or a page.
  const FetchPolicy* guard = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
  enum class Failure { None, Network, Refused, TooLarge, Timeout, Cancelled };
  Failure failure = Failure::None;
  std::string error;  // set with a failure; never holds header values
  int status = 0;
  std::string body;   // the whole body, or only an error body when streaming
  std::string content_type;
  std::string final_url;

  bool ok() const { return failure == Failure::None && status >= 200 && status < 300; }
};

// `on_chunk` (optional) receives a 2xx body as it arrives and may return false to stop.
HttpResponse http_send(const HttpRequest& request, const std::function<bool(std::string_view)>& on_chunk = {});

// True for an absolute http or https address.
bool is_http_url(std::string_view url);

}  // namespace quillory::backend

#pragma once
// The outside web as the assistant's tools and the image fetch reach it: pages through
// the page reader (or a direct, guarded download), the configured search service, and
// pictures. Every address chosen by the model or a page must be public.
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/search_service.h"
#include "net/address_guard.h"

namespace quillory::backend {

class WebError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WebSettings {
  std::string renderer_url;    // empty when the page reader does not run
  std::string renderer_token;  // sent only to the page reader
  FetchPolicy policy;
  std::optional<SearchService> search;  // nullopt while web search is not set up
};

struct PageText {
  std::string url;
  std::string title;
  std::string text;
  std::optional<std::string> screenshot_base64;  // PNG
};

struct FetchedImage {
  std::string bytes;
  std::string content_type;
};

// Throws WebError with a message for the model or the user.
PageText read_page(const WebSettings& web, const std::string& url, bool screenshot, const std::atomic<bool>& cancel);
std::vector<SearchHit> search_web(const WebSettings& web, const std::string& query, const std::atomic<bool>& cancel);
FetchedImage fetch_image(const FetchPolicy& policy, const std::string& url);

// "image/png", "image/jpeg" or "image/gif" from the leading bytes; empty for anything else.
std::string sniff_image_type(std::string_view bytes);
// Resolves the URL's host and checks every address it gives; throws WebError.
void require_public_target(const FetchPolicy& policy, const std::string& url);

}  // namespace quillory::backend

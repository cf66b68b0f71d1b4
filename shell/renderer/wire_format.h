#pragma once
// The page reader's JSON: the request body, the extracted page, the error record, and the
// extraction script's answer.
#include <optional>
#include <string>
#include <string_view>

#include "renderer/outcome.h"

namespace shell::renderer {

struct RenderRequest {
  std::string url;
  bool screenshot = false;
};

struct ExtractedPage {
  std::string url;
  std::string title;
  std::string html;
  std::optional<std::string> screenshot;  // base64 PNG, only when one was taken
};

// A JSON object {"url", "screenshot"?} or an array [url, screenshot?]; nothing but white
// space may follow. Unknown keys are ignored, a repeated key is refused.
std::optional<RenderRequest> parse_render_request(std::string_view body);

// The extraction script's text: {"url","title","html"} or the same three as an array.
// Failures are "respuesta del WebView no válida: " + the reader's text, or the size
// refusal when the page reported that its markup is too large.
Outcome<ExtractedPage> parse_extracted_page(std::string_view text);

std::string page_json(const ExtractedPage& page);
std::string error_json(std::string_view message);

}  // namespace shell::renderer

#pragma once
// Reads one public page: refuses non-public addresses, opens a hidden window, waits for
// the load, lets lazy content settle, extracts address, title and markup, optionally
// captures a cleaned-up screenshot, and always destroys the window.
#include <cstdint>
#include <optional>
#include <string>

#include "renderer/outcome.h"
#include "renderer/page_host.h"
#include "renderer/wire_format.h"

namespace shell::renderer {

// Takes the next window number (process-wide, starting at 1).
uint64_t take_render_id();

Outcome<ExtractedPage> render_page(const RenderRequest& request, PageHost& host);

// Lets lazily loaded text appear: scrolls during the first polls and stops once the text
// length holds still, or after the settle limit.
void settle_page(PageHost& host, const std::string& label);

// A settle reading: an unsigned decimal (one leading '+' allowed); anything else is 0.
uint64_t read_text_length(const std::string& text);

std::string base64_encode(const std::string& bytes);

}  // namespace shell::renderer

#pragma once
// The tools the model may call: ten that the page runs on the open document, context
// files and the e-mail dialog, and the backend's own (web, project files, plan).
#include <string_view>
#include <vector>

#include "llm/chat_types.h"

namespace quillory::backend {

struct ToolChoice {
  bool web = true;         // fetch_url, web_search
  bool screenshots = true;  // screenshot_url
  bool search = true;       // web_search specifically
  bool fetch = true;        // fetch_url specifically
  bool investigate = false;  // research in phases
};

std::vector<ToolSpec> local_tool_specs();
std::vector<ToolSpec> backend_tool_specs(const ToolChoice& choice);
bool is_local_tool(std::string_view name);
// Local tools that change the open document (counted by the final review).
bool changes_document(std::string_view name);

}  // namespace quillory::backend

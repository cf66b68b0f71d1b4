#pragma once
// search_library: the project's index searched for the model, each passage cited by its
// file (or conversation), heading and paragraph.
#include <string>

#include "agent/backend_tools.h"

namespace quillory::backend {

BackendToolResult search_library_tool(const std::string& query, const ProjectRow& project, BackendToolContext& context);

}  // namespace quillory::backend

#pragma once
// Event-stream framing: "data: " + one JSON value + a blank line, bare line feeds;
// comment lines (starting with ":") keep idle connections alive.
#include <string>
#include <string_view>

#include "core/json_util.h"

namespace quillory::backend {

inline constexpr std::string_view kStreamOpenedFrame = ": connected\n\n";
inline constexpr std::string_view kKeepAliveFrame = ": keep-alive\n\n";

inline std::string sse_frame(const Json& event) { return "data: " + dump_json(event) + "\n\n"; }

}  // namespace quillory::backend

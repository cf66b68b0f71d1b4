#pragma once
// The HTTP exchange shared by both provider protocols: a streamed POST read as
// server-sent events, a JSON GET, and readable errors that never carry a key.
#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "llm/chat_types.h"

namespace quillory::backend {

struct ProviderEndpoint {
  std::string base_url;  // without a trailing "/"
  std::vector<std::pair<std::string, std::string>> headers;  // the key travels only here
};

// A client of one provider's address.
class EndpointChatProvider : public ChatProvider {
 public:
  explicit EndpointChatProvider(ProviderEndpoint endpoint) : endpoint_(std::move(endpoint)) {}

 protected:
  ProviderEndpoint endpoint_;
};

// Calls on_event(event name, data) for each event; throws ProviderError on failure.
void stream_events(const ProviderEndpoint& endpoint, const std::string& path, const nlohmann::json& body,
                   const std::atomic<bool>& cancel,
                   const std::function<void(const std::string&, const std::string&)>& on_event);

nlohmann::json get_json(const ProviderEndpoint& endpoint, const std::string& path);
nlohmann::json post_json(const ProviderEndpoint& endpoint, const std::string& path, const nlohmann::json& body);

std::string trim_base_url(std::string url);

// A tool call's streamed argument text as an object; unparsable text is kept for the
// model to see under "_invalid_arguments".
nlohmann::json parse_tool_input(const std::string& text);
// One streamed JSON event; a non-JSON fragment or an in-stream error record throws.
nlohmann::json parse_stream_event(const std::string& data);

}  // namespace quillory::backend

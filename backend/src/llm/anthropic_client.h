#pragma once
// The Messages protocol with streamed content blocks and tool use.
#include "llm/chat_types.h"
#include "llm/provider_http.h"

namespace quillory::backend {

inline constexpr const char* kAnthropicVersion = "2023-06-01";

class AnthropicClient : public EndpointChatProvider {
 public:
  using EndpointChatProvider::EndpointChatProvider;
  ChatResult complete(const ChatRequest& request, const TextSink& on_text, const std::atomic<bool>& cancel) override;
  std::vector<ModelInfo> models() override;

  static nlohmann::json request_body(const ChatRequest& request);
};

}  // namespace quillory::backend

#pragma once
// The chat-completions protocol spoken by hosted services, gateways and local servers.
#include "llm/chat_types.h"
#include "llm/provider_http.h"

namespace quillory::backend {

class OpenAiClient : public EndpointChatProvider {
 public:
  using EndpointChatProvider::EndpointChatProvider;
  ChatResult complete(const ChatRequest& request, const TextSink& on_text, const std::atomic<bool>& cancel) override;
  std::vector<ModelInfo> models() override;

  static nlohmann::json request_body(const ChatRequest& request);
};

}  // namespace quillory::backend

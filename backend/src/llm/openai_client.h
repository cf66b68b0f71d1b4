#pragma once
// The chat-completions protocol spoken by hosted services, gateways and local servers.
#include "llm/chat_types.h"
#include "llm/provider_http.h"

namespace quillory::backend {

class OpenAiClient : public ChatProvider {
 public:
  explicit OpenAiClient(ProviderEndpoint endpoint) : endpoint_(std::move(endpoint)) {}
  ChatResult complete(const ChatRequest& request, const TextSink& on_text, const std::atomic<bool>& cancel) override;
  std::vector<ModelInfo> models() override;

  static nlohmann::json request_body(const ChatRequest& request);

 private:
  ProviderEndpoint endpoint_;
};

}  // namespace quillory::backend

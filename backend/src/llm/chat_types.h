#pragma once
// A provider-neutral conversation: what the run loop sends and what a provider streams back.
#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::backend {

struct ToolCall {
  std::string id;
  std::string name;
  nlohmann::json input = nlohmann::json::object();
};

struct ChatTurn {
  enum class Role { User, Assistant, ToolResult };
  Role role = Role::User;
  std::string text;                 // user or assistant text, or the tool's output
  std::vector<ToolCall> tool_calls;  // assistant turns only
  std::string tool_call_id;          // tool results only
  bool tool_ok = true;
  std::string image_png_base64;  // a tool result's picture (a page capture)
};

struct ToolSpec {
  std::string name;
  std::string description;
  nlohmann::json schema;  // JSON Schema of the input object
};

struct ChatRequest {
  std::string model;
  std::string system;
  std::vector<ChatTurn> turns;
  std::vector<ToolSpec> tools;
  int max_tokens = 8192;
};

struct ChatResult {
  std::string text;
  std::vector<ToolCall> tool_calls;
  std::string stop;  // the provider's own stop reason
};

struct ModelInfo {
  std::string id;
  std::string name;
};

// A provider's failure; the message is shown to the user and never holds a key.
class ProviderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TextSink = std::function<void(std::string_view)>;

class ChatProvider {
 public:
  virtual ~ChatProvider() = default;
  // Streams one model turn; `on_text` gets the text deltas in order. Throws ProviderError.
  virtual ChatResult complete(const ChatRequest& request, const TextSink& on_text, const std::atomic<bool>& cancel) = 0;
  virtual std::vector<ModelInfo> models() = 0;
};

}  // namespace quillory::backend

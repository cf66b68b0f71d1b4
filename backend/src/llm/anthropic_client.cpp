#include "llm/anthropic_client.h"

#include <map>

namespace quillory::backend {
namespace {

using Json = nlohmann::json;

Json png_block(const std::string& png_base64) {
  return {{"type", "image"}, {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", png_base64}}}};
}

Json blocks_for(const ChatTurn& turn) {
  Json blocks = Json::array();
  switch (turn.role) {
    case ChatTurn::Role::User:
      blocks.push_back({{"type", "text"}, {"text", turn.text}});
      if (!turn.image_png_base64.empty()) blocks.push_back(png_block(turn.image_png_base64));
      break;
    case ChatTurn::Role::ToolResult: {
      Json content = Json::array({{{"type", "text"}, {"text", turn.text}}});
      if (!turn.image_png_base64.empty()) content.push_back(png_block(turn.image_png_base64));
      blocks.push_back(
          {{"type", "tool_result"}, {"tool_use_id", turn.tool_call_id}, {"content", content}, {"is_error", !turn.tool_ok}});
      break;
    }
    case ChatTurn::Role::Assistant:
      if (!turn.text.empty()) blocks.push_back({{"type", "text"}, {"text", turn.text}});
      for (const ToolCall& call : turn.tool_calls) {
        blocks.push_back({{"type", "tool_use"}, {"id", call.id}, {"name", call.name}, {"input", call.input}});
      }
      break;
  }
  return blocks;
}

struct Block {
  std::string type;
  std::string id;
  std::string name;
  std::string json;
};

}  // namespace

Json AnthropicClient::request_body(const ChatRequest& request) {
  // Roles must alternate: tool results travel as user content, consecutive turns merge.
  Json messages = Json::array();
  for (const ChatTurn& turn : request.turns) {
    const std::string role = turn.role == ChatTurn::Role::Assistant ? "assistant" : "user";
    Json blocks = blocks_for(turn);
    if (blocks.empty()) continue;
    if (!messages.empty() && messages.back()["role"] == role) {
      for (Json& block : blocks) messages.back()["content"].push_back(std::move(block));
    } else {
      messages.push_back({{"role", role}, {"content", std::move(blocks)}});
    }
  }
  Json body{{"model", request.model}, {"max_tokens", request.max_tokens}, {"messages", std::move(messages)},
            {"stream", true}};
  if (!request.system.empty()) body["system"] = request.system;
  if (!request.tools.empty()) {
    Json tools = Json::array();
    for (const ToolSpec& tool : request.tools) {
      tools.push_back({{"name", tool.name}, {"description", tool.description}, {"input_schema", tool.schema}});
    }
    body["tools"] = std::move(tools);
  }
  return body;
}

ChatResult AnthropicClient::complete(const ChatRequest& request, const TextSink& on_text,
                                     const std::atomic<bool>& cancel) {
  ChatResult result;
  std::map<int, Block> blocks;
  stream_events(endpoint_, "/messages", request_body(request), cancel, [&](const std::string&, const std::string& data) {
    const Json event = parse_stream_event(data);
    const std::string type = event.value("type", std::string());
    const int index = event.value("index", 0);
    if (type == "content_block_start") {
      const Json start = event.value("content_block", Json::object());
      Block& block = blocks[index];
      block.type = start.value("type", std::string());
      block.id = start.value("id", std::string());
      block.name = start.value("name", std::string());
    } else if (type == "content_block_delta") {
      const Json delta = event.value("delta", Json::object());
      const std::string kind = delta.value("type", std::string());
      if (kind == "text_delta") {
        const std::string text = delta.value("text", std::string());
        if (!text.empty()) {
          result.text += text;
          if (on_text) on_text(text);
        }
      } else if (kind == "input_json_delta") {
        blocks[index].json += delta.value("partial_json", std::string());
      }
    } else if (type == "message_delta") {
      const Json delta = event.value("delta", Json::object());
      if (delta.contains("stop_reason") && delta["stop_reason"].is_string()) {
        result.stop = delta["stop_reason"].get<std::string>();
      }
    }
  });
  for (auto& [index, block] : blocks) {
    if (block.type != "tool_use" || block.name.empty()) continue;
    result.tool_calls.push_back(
        {block.id.empty() ? "toolu_" + std::to_string(index) : block.id, block.name, parse_tool_input(block.json)});
  }
  return result;
}

std::vector<ModelInfo> AnthropicClient::models() {
  const Json reply = get_json(endpoint_, "/models?limit=1000");
  std::vector<ModelInfo> list;
  for (const Json& item : reply.value("data", Json::array())) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) continue;
    const std::string id = item["id"].get<std::string>();
    const bool named = item.contains("display_name") && item["display_name"].is_string();
    list.push_back({id, named ? item["display_name"].get<std::string>() : id});
  }
  return list;
}

}  // namespace quillory::backend

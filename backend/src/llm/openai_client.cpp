#include "llm/openai_client.h"

#include <map>

namespace quillory::backend {
namespace {

using Json = nlohmann::json;

Json picture(const std::string& text, const std::string& png_base64) {
  return Json::array({{{"type", "text"}, {"text", text}},
                      {{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64," + png_base64}}}}});
}

Json message_for(const ChatTurn& turn) {
  switch (turn.role) {
    case ChatTurn::Role::User:
      if (turn.image_png_base64.empty()) return {{"role", "user"}, {"content", turn.text}};
      return {{"role", "user"}, {"content", picture(turn.text, turn.image_png_base64)}};
    case ChatTurn::Role::ToolResult:
      return {{"role", "tool"}, {"tool_call_id", turn.tool_call_id}, {"content", turn.text}};
    case ChatTurn::Role::Assistant: break;
  }
  Json message{{"role", "assistant"}, {"content", turn.text.empty() ? Json(nullptr) : Json(turn.text)}};
  if (!turn.tool_calls.empty()) {
    Json calls = Json::array();
    for (const ToolCall& call : turn.tool_calls) {
      calls.push_back({{"id", call.id},
                       {"type", "function"},
                       {"function", {{"name", call.name}, {"arguments", call.input.dump()}}}});
    }
    message["tool_calls"] = std::move(calls);
  }
  return message;
}

struct PartialCall {
  std::string id;
  std::string name;
  std::string arguments;
};

}  // namespace

Json OpenAiClient::request_body(const ChatRequest& request) {
  Json messages = Json::array();
  Json pictures = Json::array();  // held back until the turn's tool results are all in
  if (!request.system.empty()) messages.push_back({{"role", "system"}, {"content", request.system}});
  for (const ChatTurn& turn : request.turns) {
    messages.push_back(message_for(turn));
    // Tool messages carry text only; a capture follows as the user's picture.
    if (turn.role == ChatTurn::Role::ToolResult && !turn.image_png_base64.empty()) {
      pictures.push_back({{"role", "user"}, {"content", picture("Captura de " + turn.tool_call_id, turn.image_png_base64)}});
    }
    const bool last_result = turn.role == ChatTurn::Role::ToolResult &&
                             (&turn == &request.turns.back() || (&turn + 1)->role != ChatTurn::Role::ToolResult);
    if (last_result) {
      for (Json& picture : pictures) messages.push_back(std::move(picture));
      pictures.clear();
    }
  }
  // No token cap: local servers and hosted services disagree on its name and limits.
  Json body{{"model", request.model}, {"messages", std::move(messages)}, {"stream", true}};
  if (!request.tools.empty()) {
    Json tools = Json::array();
    for (const ToolSpec& tool : request.tools) {
      tools.push_back({{"type", "function"},
                       {"function", {{"name", tool.name}, {"description", tool.description}, {"parameters", tool.schema}}}});
    }
    body["tools"] = std::move(tools);
  }
  return body;
}

ChatResult OpenAiClient::complete(const ChatRequest& request, const TextSink& on_text, const std::atomic<bool>& cancel) {
  ChatResult result;
  std::map<int, PartialCall> calls;
  stream_events(endpoint_, "/chat/completions", request_body(request), cancel,
                [&](const std::string&, const std::string& data) {
                  if (data == "[DONE]") return;
                  const Json chunk = parse_stream_event(data);
                  const Json choices = chunk.value("choices", Json::array());
                  if (!choices.is_array() || choices.empty() || !choices[0].is_object()) return;
                  const Json& choice = choices[0];
                  if (choice.contains("finish_reason") && choice["finish_reason"].is_string()) {
                    result.stop = choice["finish_reason"].get<std::string>();
                  }
                  const Json delta = choice.value("delta", Json::object());
                  if (delta.contains("content") && delta["content"].is_string()) {
                    const std::string text = delta["content"].get<std::string>();
                    if (!text.empty()) {
                      result.text += text;
                      if (on_text) on_text(text);
                    }
                  }
                  for (const Json& call : delta.value("tool_calls", Json::array())) {
                    if (!call.is_object()) continue;
                    PartialCall& partial = calls[call.value("index", 0)];
                    if (call.contains("id") && call["id"].is_string()) partial.id = call["id"].get<std::string>();
                    const Json function = call.value("function", Json::object());
                    if (function.contains("name") && function["name"].is_string()) {
                      partial.name += function["name"].get<std::string>();
                    }
                    if (function.contains("arguments") && function["arguments"].is_string()) {
                      partial.arguments += function["arguments"].get<std::string>();
                    }
                  }
                });
  int counter = 0;
  for (auto& [index, partial] : calls) {
    ++counter;
    if (partial.name.empty()) continue;
    result.tool_calls.push_back({partial.id.empty() ? "call_" + std::to_string(counter) : partial.id, partial.name,
                                 parse_tool_input(partial.arguments)});
  }
  return result;
}

std::vector<ModelInfo> OpenAiClient::models() {
  const Json reply = get_json(endpoint_, "/models");
  std::vector<ModelInfo> list;
  for (const Json& item : reply.value("data", Json::array())) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) continue;
    const std::string id = item["id"].get<std::string>();
    list.push_back({id, item.contains("name") && item["name"].is_string() ? item["name"].get<std::string>() : id});
  }
  return list;
}

}  // namespace quillory::backend

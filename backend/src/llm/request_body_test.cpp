// How one conversation with two tool calls in a turn is written for each protocol.
#include <gtest/gtest.h>

#include "llm/anthropic_client.h"
#include "llm/openai_client.h"

namespace quillory::backend {
namespace {

using Json = nlohmann::json;

ChatRequest two_tool_calls() {
  ChatRequest request;
  request.model = "m";
  request.system = "sistema";
  request.turns = {
      {ChatTurn::Role::User, "Hola", {}, {}, true, {}},
      {ChatTurn::Role::Assistant, "", {{"a", "fetch_url", {{"url", "https://x"}}}, {"b", "screenshot_url", {{"url", "https://y"}}}}, {}, true, {}},
      {ChatTurn::Role::ToolResult, "texto", {}, "a", true, {}},
      {ChatTurn::Role::ToolResult, "no cargó", {}, "b", false, "iVBORw0KGgo="},
  };
  request.tools = {{"fetch_url", "Lee", Json{{"type", "object"}}}};
  return request;
}

TEST(RequestBody, AnthropicMergesToolResultsIntoOneUserTurn) {
  const Json body = AnthropicClient::request_body(two_tool_calls());
  EXPECT_EQ(body["system"], "sistema");
  EXPECT_EQ(body["tools"][0]["input_schema"], Json({{"type", "object"}}));
  const Json& messages = body["messages"];
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1]["role"], "assistant");
  ASSERT_EQ(messages[1]["content"].size(), 2u);
  EXPECT_EQ(messages[1]["content"][1]["type"], "tool_use");
  EXPECT_EQ(messages[1]["content"][1]["input"]["url"], "https://y");
  EXPECT_EQ(messages[2]["role"], "user");
  ASSERT_EQ(messages[2]["content"].size(), 2u);
  const Json& failed = messages[2]["content"][1];
  EXPECT_EQ(failed["tool_use_id"], "b");
  EXPECT_EQ(failed["is_error"], true);
  EXPECT_EQ(failed["content"][1]["source"]["data"], "iVBORw0KGgo=");
}

TEST(RequestBody, OpenAiSendsCapturesAfterAllToolMessagesOfTheTurn) {
  const Json body = OpenAiClient::request_body(two_tool_calls());
  const Json& messages = body["messages"];
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0], Json({{"role", "system"}, {"content", "sistema"}}));
  EXPECT_TRUE(messages[2]["content"].is_null());
  EXPECT_EQ(messages[2]["tool_calls"][0]["function"]["arguments"], R"({"url":"https://x"})");
  EXPECT_EQ(messages[3], Json({{"role", "tool"}, {"tool_call_id", "a"}, {"content", "texto"}}));
  EXPECT_EQ(messages[4]["role"], "tool");
  EXPECT_EQ(messages[5]["role"], "user");
  EXPECT_EQ(messages[5]["content"][1]["image_url"]["url"], "data:image/png;base64,iVBORw0KGgo=");
  EXPECT_EQ(body["tools"][0]["function"]["name"], "fetch_url");
}

}  // namespace
}  // namespace quillory::backend

#include "test_support/stand_in_provider.h"

namespace quillory::backend::testing {
namespace {

using Json = nlohmann::json;

std::string data_line(const Json& value) { return "data: " + value.dump() + "\n\n"; }
std::string event_line(const char* name, const Json& value) {
  return std::string("event: ") + name + "\n" + data_line(value);
}

std::string openai_stream(const ScriptedTurn& turn) {
  std::string out = data_line({{"choices", {{{"index", 0}, {"delta", {{"role", "assistant"}}}}}}});
  for (const std::string& delta : turn.deltas) {
    out += data_line({{"choices", {{{"index", 0}, {"delta", {{"content", delta}}}}}}});
  }
  for (std::size_t i = 0; i < turn.calls.size(); ++i) {
    const ScriptedCall& call = turn.calls[i];
    const std::string arguments = call.input.dump();
    const std::size_t half = arguments.size() / 2;
    out += data_line({{"choices",
                       {{{"index", 0},
                         {"delta",
                          {{"tool_calls",
                            {{{"index", i}, {"id", call.id}, {"type", "function"},
                              {"function", {{"name", call.name}, {"arguments", arguments.substr(0, half)}}}}}}}}}}}});
    out += data_line(
        {{"choices",
          {{{"index", 0},
            {"delta", {{"tool_calls", {{{"index", i}, {"function", {{"arguments", arguments.substr(half)}}}}}}}}}}}});
  }
  if (turn.hang) return out;
  out += data_line({{"choices", {{{"index", 0}, {"delta", Json::object()},
                                  {"finish_reason", turn.calls.empty() ? "stop" : "tool_calls"}}}}});
  return out + "data: [DONE]\n\n";
}

std::string anthropic_stream(const ScriptedTurn& turn) {
  std::string out = event_line("message_start", {{"type", "message_start"},
                                                 {"message", {{"id", "msg_1"}, {"role", "assistant"}, {"content", Json::array()}}}});
  int index = 0;
  if (!turn.deltas.empty()) {
    out += event_line("content_block_start",
                      {{"type", "content_block_start"}, {"index", index}, {"content_block", {{"type", "text"}, {"text", ""}}}});
    for (const std::string& delta : turn.deltas) {
      out += event_line("content_block_delta", {{"type", "content_block_delta"},
                                                {"index", index},
                                                {"delta", {{"type", "text_delta"}, {"text", delta}}}});
    }
    out += event_line("content_block_stop", {{"type", "content_block_stop"}, {"index", index}});
    ++index;
  }
  for (const ScriptedCall& call : turn.calls) {
    const std::string input = call.input.dump();
    const std::size_t half = input.size() / 2;
    out += event_line("content_block_start",
                      {{"type", "content_block_start"},
                       {"index", index},
                       {"content_block", {{"type", "tool_use"}, {"id", call.id}, {"name", call.name}, {"input", Json::object()}}}});
    for (const std::string& piece : {input.substr(0, half), input.substr(half)}) {
      out += event_line("content_block_delta", {{"type", "content_block_delta"},
                                                {"index", index},
                                                {"delta", {{"type", "input_json_delta"}, {"partial_json", piece}}}});
    }
    out += event_line("content_block_stop", {{"type", "content_block_stop"}, {"index", index}});
    ++index;
  }
  if (turn.hang) return out;
  out += event_line("message_delta", {{"type", "message_delta"},
                                      {"delta", {{"stop_reason", turn.calls.empty() ? "end_turn" : "tool_use"}}}});
  return out + event_line("message_stop", {{"type", "message_stop"}});
}

}  // namespace

StandInProvider::StandInProvider(Protocol protocol) : protocol_(protocol) {
  const char* chat_path = protocol == Protocol::OpenAiChat ? "/v1/chat/completions" : "/v1/messages";
  server_.Post(chat_path, [this](const httplib::Request& request, httplib::Response& response) { on_chat(request, response); });
  server_.Get("/v1/models", [](const httplib::Request&, httplib::Response& response) {
    const Json models{{"data", {{{"id", "stand-in-chat"}, {"display_name", "Stand-in chat"}}, {{"id", "stand-in-embedding"}}}}};
    response.set_content(models.dump(), "application/json");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

StandInProvider::~StandInProvider() {
  stopping_ = true;
  server_.stop();
  thread_.join();
}

std::string StandInProvider::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

void StandInProvider::script(std::vector<ScriptedTurn> turns) {
  std::lock_guard lock(mutex_);
  script_.assign(std::make_move_iterator(turns.begin()), std::make_move_iterator(turns.end()));
}

std::vector<RecordedRequest> StandInProvider::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool StandInProvider::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return received_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void StandInProvider::set_pieces(std::size_t bytes, std::chrono::microseconds pause) {
  std::lock_guard lock(mutex_);
  piece_bytes_ = bytes;
  piece_pause_ = pause;
}

void StandInProvider::set_first_byte_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  first_byte_delay_ = delay;
}

std::chrono::steady_clock::time_point StandInProvider::first_byte_at() {
  std::lock_guard lock(mutex_);
  return first_byte_at_;
}

std::string StandInProvider::stream_text(const ScriptedTurn& turn) const {
  return protocol_ == Protocol::OpenAiChat ? openai_stream(turn) : anthropic_stream(turn);
}

void StandInProvider::on_chat(const httplib::Request& request, httplib::Response& response) {
  ScriptedTurn turn;
  std::size_t piece_bytes = 0;
  std::chrono::microseconds pause{};
  std::chrono::milliseconds delay{};
  {
    std::lock_guard lock(mutex_);
    RecordedRequest recorded{request.path,
                             request.has_header("Authorization") ? request.get_header_value("Authorization")
                                                                 : request.get_header_value("x-api-key"),
                             Json::parse(request.body, nullptr, false)};
    requests_.push_back(std::move(recorded));
    if (!script_.empty()) {
      turn = std::move(script_.front());
      script_.pop_front();
    } else {
      turn.deltas = {"ok"};
    }
    piece_bytes = piece_bytes_;
    pause = piece_pause_;
    delay = first_byte_delay_;
  }
  received_.notify_all();
  if (turn.status != 200) {
    response.status = turn.status;
    response.set_content(Json{{"error", {{"message", turn.error_message}}}}.dump(), "application/json");
    return;
  }
  auto text = std::make_shared<std::string>(stream_text(turn));
  const bool hang = turn.hang;
  response.set_chunked_content_provider(
      "text/event-stream", [this, text, hang, piece_bytes, pause, delay, offset = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
        if (offset < text->size()) {
          if (offset == 0) {
            if (delay.count() > 0) std::this_thread::sleep_for(delay);
            std::lock_guard lock(mutex_);
            first_byte_at_ = std::chrono::steady_clock::now();
          }
          const std::size_t length = std::min(piece_bytes == 0 ? text->size() : piece_bytes, text->size() - offset);
          if (!sink.write(text->data() + offset, length)) return false;
          offset += length;
          if (pause.count() > 0) std::this_thread::sleep_for(pause);
          return true;
        }
        if (hang && !stopping_) {
          // Keep the stream open; a failed write means the client went away.
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          static constexpr char kPing[] = ": ping\n\n";
          return sink.write(kPing, sizeof kPing - 1);
        }
        sink.done();
        return true;
      });
}

}  // namespace quillory::backend::testing

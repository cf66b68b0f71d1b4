#pragma once
// A language-model provider on loopback for tests: speaks the chat-completions or the
// Messages protocol, plays scripted turns (text deltas, tool calls), sends each stream
// in small pieces so that lines and UTF-8 characters arrive split, and records every
// request it receives.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace quillory::backend::testing {

struct ScriptedCall {
  std::string id;
  std::string name;
  nlohmann::json input = nlohmann::json::object();
};

struct ScriptedTurn {
  std::vector<std::string> deltas;
  std::vector<ScriptedCall> calls;
  bool hang = false;  // after the deltas, keep the stream open until the client leaves
  int status = 200;   // a non-2xx status answers with an error record instead
  std::string error_message;
};

struct RecordedRequest {
  std::string path;
  std::string auth;  // the Authorization or x-api-key header
  nlohmann::json body;
};

class StandInProvider {
 public:
  enum class Protocol { OpenAiChat, AnthropicMessages };
  explicit StandInProvider(Protocol protocol);
  ~StandInProvider();
  StandInProvider(const StandInProvider&) = delete;
  StandInProvider& operator=(const StandInProvider&) = delete;

  int port() const { return port_; }
  std::string base_url() const;  // "http://127.0.0.1:{port}/v1"

  // Turns are played in order; past the end each request gets a short text reply.
  void script(std::vector<ScriptedTurn> turns);
  std::vector<RecordedRequest> requests();
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit);

  // Bytes per piece and the pause between pieces of a stream.
  void set_pieces(std::size_t bytes, std::chrono::microseconds pause);
  // A pause before each stream's first byte, so that a reader can attach first.
  void set_first_byte_delay(std::chrono::milliseconds delay);
  // When the first byte of the latest stream was written.
  std::chrono::steady_clock::time_point first_byte_at();

 private:
  void on_chat(const httplib::Request& request, httplib::Response& response);
  std::string stream_text(const ScriptedTurn& turn) const;

  Protocol protocol_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable received_;
  std::deque<ScriptedTurn> script_;
  std::vector<RecordedRequest> requests_;
  std::size_t piece_bytes_ = 5;
  std::chrono::microseconds piece_pause_{300};
  std::chrono::milliseconds first_byte_delay_{0};
  std::chrono::steady_clock::time_point first_byte_at_;
  std::atomic<bool> stopping_{false};
};

}  // namespace quillory::backend::testing

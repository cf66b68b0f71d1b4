#pragma once
// A test client of the service's run API: JSON posts and a reader of the run stream
// that hands each event over as it arrives.
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quillory::backend::testing {

struct Reply {
  int status = 0;  // 0 when the request failed
  std::string body;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class RunClient {
 public:
  RunClient(int port, std::string token) : port_(port), token_(std::move(token)) {}

  Reply post(const std::string& path, const nlohmann::json& body) const;
  Reply put(const std::string& path, const nlohmann::json& body) const;
  Reply get(const std::string& path) const;
  Reply remove(const std::string& path) const;

  // Reads /api/agent/runs/{id}/events?after=N until the stream ends or `limit` passes;
  // `on_event` sees every event as it arrives.
  std::vector<nlohmann::json> follow(const std::string& run_id, std::int64_t after, std::chrono::milliseconds limit,
                                     const std::function<void(const nlohmann::json&)>& on_event = {}) const;

  // Starts a run and answers each local tool request through `answer` (nullptr: leave it
  // unanswered); returns every event of the run.
  std::vector<nlohmann::json> run(const nlohmann::json& request,
                                  const std::function<nlohmann::json(const nlohmann::json&)>& answer,
                                  std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  int port_;
  std::string token_;
};

// The events of one type, in order.
std::vector<nlohmann::json> of_type(const std::vector<nlohmann::json>& events, const std::string& type);

}  // namespace quillory::backend::testing

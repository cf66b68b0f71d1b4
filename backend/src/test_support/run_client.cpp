#include "test_support/run_client.h"

#include <httplib.h>

namespace quillory::backend::testing {

using Json = nlohmann::json;

Reply RunClient::post(const std::string& path, const Json& body) const {
  httplib::Client client("127.0.0.1", port_);
  auto result = client.Post(path, {{"X-Auth-Token", token_}}, body.dump(), "application/json");
  return result ? Reply{result->status, result->body} : Reply{};
}

Reply RunClient::put(const std::string& path, const Json& body) const {
  httplib::Client client("127.0.0.1", port_);
  auto result = client.Put(path, {{"X-Auth-Token", token_}}, body.dump(), "application/json");
  return result ? Reply{result->status, result->body} : Reply{};
}

Reply RunClient::get(const std::string& path) const {
  httplib::Client client("127.0.0.1", port_);
  auto result = client.Get(path, {{"X-Auth-Token", token_}});
  return result ? Reply{result->status, result->body} : Reply{};
}

Reply RunClient::remove(const std::string& path) const {
  httplib::Client client("127.0.0.1", port_);
  auto result = client.Delete(path, {{"X-Auth-Token", token_}});
  return result ? Reply{result->status, result->body} : Reply{};
}

std::vector<Json> RunClient::follow(const std::string& run_id, std::int64_t after, std::chrono::milliseconds limit,
                                    const std::function<void(const Json&)>& on_event) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(limit) + std::chrono::seconds(1));
  std::vector<Json> events;
  std::string pending;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const std::string path = "/api/agent/runs/" + run_id + "/events?after=" + std::to_string(after);
  client.Get(path, {{"X-Auth-Token", token_}}, [&](const char* data, std::size_t length) {
    pending.append(data, length);
    std::size_t end = 0;
    while ((end = pending.find("\n\n")) != std::string::npos) {
      const std::string frame = pending.substr(0, end);
      pending.erase(0, end + 2);
      if (frame.rfind("data: ", 0) != 0) continue;
      events.push_back(Json::parse(frame.substr(6)));
      if (on_event) on_event(events.back());
    }
    return std::chrono::steady_clock::now() < deadline;
  });
  return events;
}

std::vector<Json> RunClient::run(const Json& request, const std::function<Json(const Json&)>& answer,
                                 std::chrono::milliseconds limit) const {
  const Reply started = post("/api/agent/runs", request);
  if (started.status != 200) return {};
  const std::string run_id = started.json()["runId"];
  return follow(run_id, 0, limit, [&](const Json& event) {
    if (event["type"] != "tool.request" || !answer) return;
    Json result = answer(event["tool"]);
    result["callId"] = event["tool"]["id"];
    post("/api/agent/runs/" + run_id + "/tool-results", result);
  });
}

std::vector<Json> of_type(const std::vector<Json>& events, const std::string& type) {
  std::vector<Json> found;
  for (const Json& event : events) {
    if (event.value("type", std::string()) == type) found.push_back(event);
  }
  return found;
}

}  // namespace quillory::backend::testing

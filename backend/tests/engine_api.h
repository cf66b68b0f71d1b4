/*
 * Lets process tests talk to a running engine without repeating the setup. The fixture starts the
 * engine on a temporary home, waits until it answers, and only then builds the client from the
 * engine's port and token. Tests then register a project and send requests through that client,
 * which adds the token to each call except those made through raw().
 */
#pragma once
// A client with the launch token and a fixture that starts the real engine with a
// private home folder, for the process tests.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine_process.h"
#include "test_support/temp_dir.h"

namespace quillory::backend::testing {

class Api {
 public:
  Api(int port, std::string token) : client_("127.0.0.1", port), token_(std::move(token)) {
    // Paths are sent as given, so callers must escape special characters themselves.
    client_.set_url_encode(false);
    client_.set_read_timeout(std::chrono::seconds(10));
  }
  // The result is empty when no answer arrived, so check it before reading the status.
  httplib::Result get(const std::string& path) { return client_.Get(path.c_str(), headers()); }
  httplib::Result put(const std::string& path, const std::string& body,
                      const char* type = "application/octet-stream") {
    return client_.Put(path.c_str(), headers(), body, type);
  }
  httplib::Result post(const std::string& path, const nlohmann::json& body) {
    return client_.Post(path.c_str(), headers(), body.dump(), "application/json");
  }
  httplib::Result put_json(const std::string& path, const nlohmann::json& body) {
    return client_.Put(path.c_str(), headers(), body.dump(), "application/json");
  }
  httplib::Result del(const std::string& path) { return client_.Delete(path.c_str(), headers()); }
  // For requests that need other headers or none; the token isn't added here.
  httplib::Client& raw() { return client_; }

 private:
  httplib::Headers headers() const { return {{"X-Auth-Token", token_}}; }
  httplib::Client client_;
  std::string token_;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<EngineProcess>(home_.path());
    ASSERT_TRUE(engine_->wait_healthy());
    api_ = std::make_unique<Api>(engine_->port(), engine_->token());
  }

  // Registers (creating) a project folder under the private home and returns its id.
  std::string add_project(const std::string& folder) {
    auto reply = api_->post("/api/projects", {{"path", (home_.path() / folder).string()}, {"create", true}, {"name", folder}});
    EXPECT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;
    return nlohmann::json::parse(reply->body)["project"]["id"].get<std::string>();
  }

  // Declared first so that it is destroyed last, after the engine using it has exited.
  TempDir home_;
  std::unique_ptr<EngineProcess> engine_;
  std::unique_ptr<Api> api_;
};

}  // namespace quillory::backend::testing

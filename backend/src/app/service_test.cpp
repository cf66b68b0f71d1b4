// The service in-process, for what the process tests cannot drive: runs and keep-alives.
#include "app/service.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "test_support/temp_dir.h"
#include "test_support/test_config.h"

namespace quillory::backend {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceConfig config = testing::test_service_config(dir_.path());
    config.keepalive = 50ms;
    service_ = std::make_unique<Service>(config);
    ASSERT_TRUE(service_->bind());
    thread_ = std::thread([this] { service_->run(); });
  }
  void TearDown() override {
    service_->stop();
    thread_.join();
  }
  // Reads a stream until it ends or `limit` passes; `on_data` sees the text so far.
  std::string read_stream(const std::string& path, std::chrono::milliseconds limit,
                          const std::function<void(const std::string&)>& on_data = {}) {
    httplib::Client client("127.0.0.1", service_->port());
    std::string body;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    client.Get(path.c_str(), {{"X-Auth-Token", "tok"}}, [&](const char* data, size_t length) {
      body.append(data, length);
      if (on_data) on_data(body);
      return std::chrono::steady_clock::now() < deadline;
    });
    return body;
  }

  TempDir dir_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
};

TEST_F(ServiceTest, RunStreamReplaysAfterTheCursorAndEndsAtTheTerminalEvent) {
  auto log = service_->state().runs().create("run 1");
  log->append({{"type", "run.started"}});
  log->append({{"type", "text.delta"}, {"text", "hola"}});
  // The terminal event arrives only after the reader has seen a keep-alive.
  bool ended = false;
  const std::string body = read_stream("/api/agent/runs/run%201/events?after=1", 5s, [&](const std::string& text) {
    if (!ended && text.find(": keep-alive\n\n") != std::string::npos) {
      ended = true;
      log->append({{"type", "run.completed"}, {"stopReason", "end"}});
    }
  });
  // Keep-alive comments while waiting, then the events from id 2, bare line feeds only.
  EXPECT_NE(body.find(": keep-alive\n\n"), std::string::npos) << body;
  std::string data_lines;
  for (std::size_t at = body.find("data: "); at != std::string::npos; at = body.find("data: ", at + 1)) {
    data_lines += body.substr(at, body.find("\n\n", at) + 2 - at);
  }
  EXPECT_EQ(data_lines, "data: {\"id\":2,\"text\":\"hola\",\"type\":\"text.delta\"}\n\n"
                        "data: {\"id\":3,\"stopReason\":\"end\",\"type\":\"run.completed\"}\n\n");
  EXPECT_EQ(body.substr(body.size() - 2), "\n\n");  // the stream ended after the terminal event
  EXPECT_EQ(body.find('\r'), std::string::npos);

  // Reconnecting after the end, even past the last id, ends at once with no events.
  for (const char* cursor : {"3", "9"}) {
    const auto start = std::chrono::steady_clock::now();
    const std::string rest = read_stream(std::string("/api/agent/runs/run%201/events?after=") + cursor, 5s);
    EXPECT_EQ(rest.find("data: "), std::string::npos) << cursor;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << cursor;
  }
}

TEST_F(ServiceTest, GeneralStreamCarriesPublishedEventsAndStopEndsIt) {
  std::thread publisher([&] {
    while (service_->state().events().subscriber_count() == 0) std::this_thread::sleep_for(5ms);
    service_->state().events().publish({{"type", "automation.run"}, {"status", "omitted"}, {"reason", "paused"}});
    std::this_thread::sleep_for(100ms);
    service_->state().events().close();
  });
  const std::string body = read_stream("/api/events", 5s);
  publisher.join();
  EXPECT_NE(body.find("data: {\"reason\":\"paused\",\"status\":\"omitted\",\"type\":\"automation.run\"}\n\n"),
            std::string::npos)
      << body;
}

TEST(ServiceWatchLimit, AProjectPastTheFolderCapIsAnnouncedOnTheGeneralStream) {
  TempDir dir;
  ServiceConfig config = testing::test_service_config(dir.path());
  config.watch_folder_limit = 3;
  for (const char* folder : {"a", "b", "c", "d"}) std::filesystem::create_directories(dir.path() / "grande" / folder);
  Service service(config);
  ASSERT_TRUE(service.bind());
  std::thread running([&] { service.run(); });
  httplib::Client client("127.0.0.1", service.port());
  client.set_read_timeout(5s);  // a missing notice fails the test instead of hanging it
  std::string body;
  std::thread stream([&] {
    client.Get("/api/events", {{"X-Auth-Token", "tok"}}, [&](const char* data, size_t length) {
      body.append(data, length);
      return body.find("project.watch_limit") == std::string::npos;
    });
  });
  while (service.state().events().subscriber_count() == 0) std::this_thread::sleep_for(5ms);
  httplib::Client api("127.0.0.1", service.port());
  auto added = api.Post("/api/projects", {{"X-Auth-Token", "tok"}},
                        nlohmann::json{{"path", (dir.path() / "grande").string()}}.dump(), "application/json");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 200) << added->body;
  const std::string id = nlohmann::json::parse(added->body)["project"]["id"];
  stream.join();
  service.stop();
  running.join();
  EXPECT_NE(body.find("data: {\"limit\":3,\"message\":\"El proyecto tiene más de 3 carpetas: solo se siguen los "
                      "cambios de las primeras 3.\",\"projectId\":\"" + id + "\",\"type\":\"project.watch_limit\"}\n\n"),
            std::string::npos)
      << body;
}

}  // namespace
}  // namespace quillory::backend

// The search index and the map through the service, against a loopback embeddings server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "app/service.h"
#include "test_support/temp_dir.h"
#include "test_support/test_config.h"

namespace quillory::backend {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Bag-of-words vectors: texts that share content words point the same way.
class EmbeddingsStandIn {
 public:
  EmbeddingsStandIn() {
    server_.Post("/v1/embeddings", [this](const httplib::Request& req, httplib::Response& res) {
      ++calls_;
      auth_ = req.get_header_value("Authorization");
      const Json body = Json::parse(req.body);
      Json data = Json::array();
      for (std::size_t i = 0; i < body["input"].size(); ++i) {
        std::vector<double> v(1024, 0.0);
        std::string word;
        for (char c : body["input"][i].get<std::string>() + " ") {
          if (std::isalpha(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          } else if (!word.empty()) {
            if (word.size() > 3) v[std::hash<std::string>{}(word) % v.size()] += 1.0;  // content words only
            word.clear();
          }
        }
        data.push_back({{"index", i}, {"embedding", v}});
      }
      res.set_content(Json{{"data", data}}.dump(), "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(5ms);
  }
  ~EmbeddingsStandIn() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
  std::atomic<int> calls_{0};
  std::string auth_;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceConfig config = testing::test_service_config(dir_.path());
    config.watch_debounce = 20ms;
    service_ = std::make_unique<Service>(config);
    ASSERT_TRUE(service_->bind());
    thread_ = std::thread([this] { service_->run(); });
    root_ = dir_.path() / "proyecto";
    for (const char* folder : {"contexto", "documentos", ".quillory"}) std::filesystem::create_directories(root_ / folder);
    write("contexto/arriendo.md", "# Arriendo\n\nEl arrendatario paga el canon mensual del local comercial.\n");
    write("contexto/canon.md", "# Pagos\n\nEl canon mensual del local comercial lo paga el arrendatario.\n");
    write("documentos/receta.md", "Batir huevos con harina y azúcar para el bizcocho.\n");
    write(".quillory/oculto.md", "El canon mensual del local comercial.\n");
    const auto added = call("POST", "/api/projects", {{"path", root_.string()}, {"create", false}, {"name", "P"}});
    project_ = added["project"]["id"];
    service_->state().settings().set("llm.endpoints", {{"openai", embeddings_.url()}});
  }
  void TearDown() override {
    service_->stop();
    thread_.join();
  }
  void write(const std::string& relative, const std::string& text) { std::ofstream(root_ / relative) << text; }
  Json call(const std::string& method, const std::string& path, const Json& body = nullptr) {
    httplib::Client client("127.0.0.1", service_->port());
    const httplib::Headers headers{{"X-Auth-Token", "tok"}};
    auto result = method == "GET" ? client.Get(path, headers)
                  : method == "PUT" ? client.Put(path, headers, body.dump(), "application/json")
                                    : client.Post(path, headers, body.is_null() ? "" : body.dump(), "application/json");
    last_status_ = result ? result->status : 0;
    return result && !result->body.empty() ? Json::parse(result->body) : Json();
  }
  void enable() {
    call("PUT", "/api/llm/providers/openai/key", {{"apiKey", "sk-prueba"}});
    const Json saved = call("PUT", "/api/library/embeddings", {{"enabled", true}, {"provider", "openai"}, {"model", "emb"}});
    ASSERT_EQ(saved["model"], "emb");
  }
  // Polls the status until the index is idle with nothing left to embed.
  Json settled() {
    Json status;
    for (int i = 0; i < 400; ++i) {
      status = call("GET", "/api/projects/" + project_ + "/index");
      if (!status["indexing"].get<bool>() && status["pending"] == 0 && status["files"].get<int>() > 0) break;
      std::this_thread::sleep_for(25ms);
    }
    return status;
  }
  std::string map_path() const { return "/api/projects/" + project_ + "/map"; }

  TempDir dir_;
  EmbeddingsStandIn embeddings_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
  std::filesystem::path root_;
  std::string project_;
  int last_status_ = 0;
};

TEST_F(LibraryTest, SettingsDefaultToTheGatewayAndRefuseUnknownValues) {
  const Json initial = call("GET", "/api/library/embeddings");
  EXPECT_EQ(initial["enabled"], false);
  EXPECT_EQ(initial["provider"], "vercel");
  EXPECT_EQ(initial["defaultModel"], "openai/text-embedding-3-small");
  for (const Json& bad : {Json{{"enabled", "sí"}, {"provider", "openai"}}, Json{{"enabled", true}, {"provider", "otro"}},
                          Json{{"enabled", true}, {"provider", "openai"}, {"model", "a b"}}}) {
    call("PUT", "/api/library/embeddings", bad);
    EXPECT_EQ(last_status_, 400) << bad;
  }
}

TEST_F(LibraryTest, MapIsUnavailableUntilSearchByMeaningCanRun) {
  EXPECT_EQ(call("GET", map_path())["reason"], "semantica-apagada");
  call("PUT", "/api/library/embeddings", {{"enabled", true}, {"provider", "openai"}, {"model", "emb"}});
  EXPECT_EQ(call("GET", map_path())["reason"], "sin-proveedor");  // no key yet
  enable();
  call("PUT", "/api/projects/" + project_ + "/meta", {{"semanticSearch", false}});
  EXPECT_EQ(call("GET", map_path())["reason"], "semantica-apagada");
  EXPECT_EQ(call("GET", "/api/map")["excluded"], 1);
}

TEST_F(LibraryTest, IndexesNotesAndLinksTheSimilarOnes) {
  enable();
  const Json status = settled();
  EXPECT_EQ(status["files"], 3);  // the hidden folder is not indexed
  EXPECT_EQ(status["embedded"], status["chunks"]);
  EXPECT_EQ(status["provider"], "openai");
  EXPECT_EQ(embeddings_.auth_, "Bearer sk-prueba");

  const Json map = call("GET", map_path());
  ASSERT_EQ(map["available"], true);
  ASSERT_EQ(map["nodes"].size(), 3u);
  ASSERT_GE(map["edges"].size(), 1u);
  const Json& best = map["edges"][0];
  const std::set<std::string> ends = {best["source"], best["target"]};
  EXPECT_EQ(ends, (std::set<std::string>{project_ + ":contexto/arriendo.md", project_ + ":contexto/canon.md"}));
  EXPECT_GT(best["score"].get<double>(), 0.8);
  for (const Json& edge : map["edges"]) {
    EXPECT_EQ(std::string(edge["source"]).find("receta"), std::string::npos) << edge;
    EXPECT_EQ(std::string(edge["target"]).find("receta"), std::string::npos) << edge;
  }
  const Json global = call("GET", "/api/map");
  EXPECT_EQ(global["nodes"].size(), 3u);
  EXPECT_EQ(global["projects"][0]["name"], "P");

  // A deleted note leaves the index; nothing is embedded twice.
  const int calls = embeddings_.calls_;
  std::filesystem::remove(root_ / "documentos/receta.md");
  for (int i = 0; i < 200 && settled()["files"] != 2; ++i) std::this_thread::sleep_for(25ms);
  EXPECT_EQ(settled()["files"], 2);
  EXPECT_EQ(embeddings_.calls_, calls);

  // A rebuild starts from nothing and embeds again.
  call("POST", "/api/projects/" + project_ + "/index/rebuild");
  EXPECT_EQ(last_status_, 204);
  for (int i = 0; i < 200 && embeddings_.calls_ == calls; ++i) std::this_thread::sleep_for(25ms);
  EXPECT_EQ(settled()["files"], 2);
  EXPECT_GT(embeddings_.calls_, calls);
}

}  // namespace
}  // namespace quillory::backend

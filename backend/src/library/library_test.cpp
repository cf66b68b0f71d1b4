// The search index and the map through the service, against a loopback embeddings server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "agent/backend_tools.h"
#include "app/service.h"
#include "package/testing/zip_fixture.h"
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
      if (failing_) {
        res.status = 503;
        res.set_content(R"({"error":{"message":"servicio caído"}})", "application/json");
        return;
      }
      const Json body = Json::parse(req.body);
      {
        std::lock_guard lock(mutex_);
        inputs_.insert(inputs_.end(), body["input"].begin(), body["input"].end());
      }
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
  bool received(const std::string& input) {
    std::lock_guard lock(mutex_);
    return std::find(inputs_.begin(), inputs_.end(), input) != inputs_.end();
  }
  std::atomic<int> calls_{0};
  std::atomic<bool> failing_{false};
  std::string auth_;
  std::mutex mutex_;
  std::vector<std::string> inputs_;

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
  Json index_status() { return call("GET", "/api/projects/" + project_ + "/index"); }
  // What the assistant's search_library tool hands the model.
  BackendToolResult search(const std::string& query) {
    std::atomic<bool> cancel{false};
    BackendToolContext context{service_->state(), project_, "", cancel};
    return run_backend_tool(ToolCall{"s1", "search_library", {{"query", query}}}, context);
  }
  // A contract as a word processor stores it: a heading, a paragraph and a table.
  void write_contract() {
    const std::string w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    const auto paragraph = [](const std::string& text, const std::string& style = {}) {
      return "<w:p>" + (style.empty() ? "" : "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>") +
             "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
    };
    const std::string body = paragraph("Obligaciones del proveedor", "Heading1") +
                             paragraph("El proveedor entregará los informes trimestrales antes del día diez.") +
                             "<w:tbl><w:tr><w:tc>" + paragraph("Penalización por retraso en la entrega") +
                             "</w:tc></w:tr></w:tbl>" + "<w:sectPr/>";
    docx::testing::ZipFixture zip;
    zip.add("[Content_Types].xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
            "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
            "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/><Override PartName=\"/word/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>")
        .add("_rels/.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
             "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>")
        .add("word/_rels/document.xml.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
             "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/styles\" Target=\"styles.xml\"/></Relationships>")
        .add("word/styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles " + w +
                                    "><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                                    "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style></w:styles>")
        .add("word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + w + "><w:body>" + body +
                                      "</w:body></w:document>");
    const auto bytes = zip.build();
    std::ofstream(root_ / "documentos/contrato.docx", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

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

TEST_F(LibraryTest, WithoutEmbeddingsTheStatusHasNoProviderNothingPendingAndAnEmptyErrorList) {
  Json status;
  for (int i = 0; i < 200; ++i) {
    status = index_status();
    if (!status["indexing"].get<bool>() && status["files"] == 3) break;
    std::this_thread::sleep_for(25ms);
  }
  EXPECT_EQ(status["files"], 3);
  EXPECT_EQ(status["provider"], "");
  EXPECT_EQ(status["pending"], 0);
  EXPECT_EQ(status["errors"], Json::array());
  EXPECT_EQ(status["semanticSearch"], true);
  EXPECT_FALSE(status.contains("error"));
  // Turned on without a key the provider still cannot be used.
  call("PUT", "/api/library/embeddings", {{"enabled", true}, {"provider", "openai"}, {"model", "emb"}});
  EXPECT_EQ(index_status()["provider"], "");
  EXPECT_EQ(embeddings_.calls_, 0);
}

TEST_F(LibraryTest, SearchesDocumentsAndNotesByWordsCitingFileHeadingAndParagraph) {
  write_contract();
  struct Case {
    std::string query;
    std::string cited;  // empty: nothing found
  };
  const std::vector<Case> cases = {
      {"informes trimestrales", "[1] documentos/contrato.docx · «Obligaciones del proveedor» · párrafo 2\n"
                                "El proveedor entregará los informes trimestrales antes del día diez."},
      // Accents and plurals do not matter; a table cell is found like any paragraph.
      {"PENALIZACION retrasos", "documentos/contrato.docx · «Obligaciones del proveedor» · párrafo 2\n"
                                "El proveedor entregará los informes trimestrales antes del día diez.\n"
                                "Penalización por retraso en la entrega"},
      {"canon", "contexto/arriendo.md · «Arriendo» · párrafo 2"},
      // Query syntax is only text.
      {"\"canon\" OR NEAR(local, *", "contexto/"},
      {"bizcocho", "documentos/receta.md · párrafo 1\nBatir huevos"},
      {"helicóptero", ""},
      {"?!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const BackendToolResult found = search(c.query);
    EXPECT_TRUE(found.ok) << found.output;
    EXPECT_NE(found.summary.find("(por palabras)"), std::string::npos) << found.summary;
    if (c.cited.empty()) {
      EXPECT_NE(found.output.find("No se encontró nada sobre «" + c.query + "»"), std::string::npos) << found.output;
    } else {
      EXPECT_NE(found.output.find(c.cited), std::string::npos) << found.output;
    }
    EXPECT_EQ(found.output.find("oculto"), std::string::npos);
  }
  EXPECT_EQ(search("canon").summary, "2 pasajes en el proyecto (por palabras)");
  EXPECT_FALSE(search(" \n").ok);
  EXPECT_EQ(embeddings_.calls_, 0);

  // A note changed since the last look is searched as it is now.
  write("contexto/canon.md", "# Pagos\n\nEl depósito se devuelve al terminar.\n");
  EXPECT_EQ(search("canon").summary, "1 pasaje en el proyecto (por palabras)");
  EXPECT_NE(search("depósito").output.find("contexto/canon.md · «Pagos» · párrafo 2"), std::string::npos);
}

TEST_F(LibraryTest, PlainTextFilesAreSearchedCitedByLineAndLeftOffTheMap) {
  write("documentos/pedidos.csv", "cliente,producto\nACME,sillas de roble\nBeta,mesas de pino\n");
  write("documentos/ruta.txt", "Reparto\n\nLa furgoneta sale los martes desde Valencia.\n");
  write("documentos/ajustes.json", "{\n  \"almacen\": \"Zaragoza\"\n}\n");
  write("documentos/portada.html", "<html><body>\n<p>Oferta de lanzamiento</p>\n</body></html>\n");
  write("documentos/datos.xml", "<datos>\n  <ciudad>Sevilla</ciudad>\n</datos>\n");
  write("documentos/registro.log", "Sevilla Zaragoza lanzamiento\n");  // not a format the index reads
  write("documentos/volcado.csv", std::string(5u << 20, 'x') + ",Sevilla\n");  // too large to index
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sillas de roble", "[1] documentos/pedidos.csv · desde la línea 1\ncliente,producto\nACME,sillas de roble"},
      {"furgoneta", "[1] documentos/ruta.txt · desde la línea 1\nReparto\nLa furgoneta sale los martes"},
      {"Zaragoza", "[1] documentos/ajustes.json · desde la línea 1\n{\n\"almacen\": \"Zaragoza\"\n}"},
      {"lanzamiento", "[1] documentos/portada.html · desde la línea 1\n"},
      {"Sevilla", "[1] documentos/datos.xml · desde la línea 1\n"},
  };
  for (const auto& [query, cited] : cases) {
    SCOPED_TRACE(query);
    const BackendToolResult found = search(query);
    EXPECT_NE(found.summary.find("(por palabras)"), std::string::npos) << found.summary;
    EXPECT_NE(found.output.find(cited), std::string::npos) << found.output;
    EXPECT_EQ(found.output.find("registro.log"), std::string::npos);
    EXPECT_EQ(found.output.find("volcado.csv"), std::string::npos);
  }
  // A long file is cut into passages, each cited by the line it starts on.
  std::string long_text;
  for (int line = 1; line <= 200; ++line) {
    long_text += line == 150 ? "Aquí está la llave del almacén.\n" : "Línea de relleno número " + std::to_string(line) + ".\n";
  }
  write("documentos/largo.txt", long_text);
  const BackendToolResult key = search("llave");
  const auto at = key.output.find("documentos/largo.txt · desde la línea ");
  ASSERT_NE(at, std::string::npos) << key.output;
  const int first = std::stoi(key.output.substr(at + std::string("documentos/largo.txt · desde la línea ").size()));
  EXPECT_GT(first, 100);
  EXPECT_LE(first, 150);

  // By meaning too, yet the map keeps to notes, documents and conversations.
  enable();
  const BackendToolResult meaning = search("Qué día sale la furgoneta hacia Valencia");
  EXPECT_NE(meaning.summary.find("(por significado)"), std::string::npos) << meaning.summary;
  EXPECT_NE(meaning.output.find("[1] documentos/ruta.txt · desde la línea 1"), std::string::npos) << meaning.output;
  EXPECT_EQ(settled()["files"], 9);
  const Json map = call("GET", map_path());
  ASSERT_EQ(map["available"], true);
  std::set<std::string> kinds;
  for (const Json& node : map["nodes"]) kinds.insert(node["kind"].get<std::string>());
  EXPECT_EQ(kinds, std::set<std::string>{"md"});
  EXPECT_EQ(map["nodes"].size(), 3u);
}

TEST_F(LibraryTest, SearchesByMeaningWhenEnabledButNeverSendsAConfidentialProjectOut) {
  write_contract();
  enable();
  const std::string query = "Quién entregará los informes trimestrales del proveedor";
  const BackendToolResult found = search(query);
  ASSERT_TRUE(found.ok) << found.output;
  EXPECT_NE(found.summary.find("(por significado)"), std::string::npos) << found.summary;
  EXPECT_TRUE(embeddings_.received(query));
  // The nearest passage comes first even though the search embedded what was missing itself.
  EXPECT_NE(found.output.find("[1] documentos/contrato.docx · «Obligaciones del proveedor» · párrafo 2"), std::string::npos)
      << found.output;

  call("PUT", "/api/projects/" + project_ + "/meta", {{"semanticSearch", false}});
  ASSERT_EQ(last_status_, 200);
  const int calls = embeddings_.calls_;
  const BackendToolResult confidential = search("informes de contabilidad");
  EXPECT_NE(confidential.summary.find("(por palabras)"), std::string::npos);
  EXPECT_NE(confidential.output.find("documentos/contrato.docx"), std::string::npos);
  EXPECT_FALSE(embeddings_.received("informes de contabilidad"));
  EXPECT_EQ(embeddings_.calls_, calls);
  const Json status = index_status();
  EXPECT_EQ(status["provider"], "");
  EXPECT_EQ(status["pending"], 0);
}

TEST_F(LibraryTest, AFailingProviderShowsInTheErrorListAndTheSearchFallsBackToWords) {
  embeddings_.failing_ = true;
  enable();
  Json status;
  for (int i = 0; i < 200; ++i) {
    status = index_status();
    if (!status["indexing"].get<bool>() && !status["errors"].empty()) break;
    std::this_thread::sleep_for(25ms);
  }
  ASSERT_EQ(status["errors"].size(), 1u) << status;
  EXPECT_EQ(status["errors"][0].get<std::string>().rfind("No se pudieron calcular los vectores: ", 0), 0u) << status;
  EXPECT_EQ(status["provider"], "openai");
  EXPECT_GT(status["pending"].get<int>(), 0);

  const BackendToolResult found = search("canon mensual");
  ASSERT_TRUE(found.ok);
  EXPECT_NE(found.summary.find("(por palabras)"), std::string::npos);
  EXPECT_NE(found.output.find("La búsqueda por significado falló"), std::string::npos) << found.output;
  EXPECT_NE(found.output.find("contexto/canon.md"), std::string::npos);

  // Once the provider answers again the error goes away.
  embeddings_.failing_ = false;
  call("POST", "/api/projects/" + project_ + "/index/rebuild");
  status = settled();
  EXPECT_EQ(status["errors"], Json::array());
}

}  // namespace
}  // namespace quillory::backend

// Google sign-in and Drive transfers through the service, against a loopback stand-in
// that speaks the OAuth and Drive v3 shapes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <map>
#include <thread>

#include "app/service.h"
#include "google/google_auth.h"
#include "test_support/temp_dir.h"
#include "test_support/test_config.h"

namespace quillory::backend {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

struct DriveFile {
  std::string name, mime;
  int version = 1;
  std::string bytes;
};

// Plays Google's consent page, token endpoint and Drive API on a loopback port. Its handlers run
// on server threads while the tests read and change the same files, so mutex_ guards files_,
// challenge_, revoked_ and refreshes_ in the handlers.
class GoogleStandIn {
 public:
  GoogleStandIn() {
    // A Google document whose bytes stand for its export, a plain Word file, and a spreadsheet
    // that the import test expects to be skipped.
    files_["gdoc1"] = {"Informe", "application/vnd.google-apps.document", 7, "docx-de-gdoc"};
    files_["docx1"] = {"Contrato.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", 3,
                       "docx-bytes"};
    files_["sheet1"] = {"Cuentas", "application/vnd.google-apps.spreadsheet", 1, ""};
    // Grants consent at once: it keeps the challenge for /token to check and echoes back whatever
    // state it received, so a tampered state reaches the listener unchanged.
    server_.Get("/auth", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      challenge_ = req.get_param_value("code_challenge");
      res.set_redirect(req.get_param_value("redirect_uri") + "?code=CODE1&state=" + req.get_param_value("state"));
    });
    server_.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      if (req.get_param_value("grant_type") == "authorization_code") {
        // The verifier is hashed again and must give the challenge seen at /auth, so a sign-in
        // that sends an unrelated verifier gets a 400.
        if (req.get_param_value("code") != "CODE1" || pkce_challenge(req.get_param_value("code_verifier")) != challenge_) {
          res.status = 400;
          return;
        }
        res.set_content(R"({"access_token":"acc1","refresh_token":"ref1","expires_in":3600})", "application/json");
      } else if (req.get_param_value("refresh_token") == "ref1") {
        ++refreshes_;
        // This reply has no refresh token, so the service must hold on to ref1 from the sign-in.
        res.set_content(R"({"access_token":"acc2","expires_in":3600})", "application/json");
      } else {
        res.status = 400;
      }
    });
    server_.Post("/revoke", [this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mutex_);
      revoked_ = req.get_param_value("token");
    });
    server_.Get("/userinfo", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"email":"ana@example.com"})", "application/json");
    });
    // The first group is the file id and the second is "/export" when present. Both an export and
    // alt=media answer with the bytes; a plain request gets the metadata.
    server_.Get(R"(/drive/v3/files/([\w-]+)(/export)?)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      if (!authorised(req, res)) return;
      const auto it = files_.find(req.matches[1]);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      if (req.matches[2].length() > 0 || req.get_param_value("alt") == "media") {
        res.set_content(it->second.bytes, "application/octet-stream");
      } else {
        res.set_content(meta(it->first).dump(), "application/json");
      }
    });
    server_.Patch(R"(/upload/drive/v3/files/([\w-]+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      if (!authorised(req, res)) return;
      DriveFile& file = files_.at(req.matches[1]);
      file.bytes = req.body;
      // An upload raises the version, just as the tests do by hand when they imitate an edit made
      // in Drive.
      ++file.version;
      res.set_content(meta(req.matches[1]).dump(), "application/json");
    });
    server_.Post("/upload/drive/v3/files", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      if (!authorised(req, res)) return;
      // Picks a multipart body apart by hand. The metadata runs from the first '{' to the end of
      // its line, so its JSON must be on a single line. The search then passes the next boundary,
      // skips that part's headers up to their blank line, and takes the content up to the last
      // "\r\n--", which opens the closing boundary.
      const auto start = req.body.find('{');
      const Json info = Json::parse(req.body.substr(start, req.body.find("\r\n", start) - start));
      // With the three initial files the first upload is called new3; nothing is ever removed, so
      // ids do not repeat.
      const std::string id = "new" + std::to_string(files_.size());
      const auto content = req.body.find("\r\n\r\n", req.body.find("\r\n--", start) + 4) + 4;
      files_[id] = {info["name"], info["mimeType"], 1, req.body.substr(content, req.body.rfind("\r\n--") - content)};
      res.set_content(meta(id).dump(), "application/json");
    });
    // The port is bound before the thread starts, so config() can already name it when the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(5ms);
  }
  ~GoogleStandIn() {
    server_.stop();
    thread_.join();
  }
  GoogleConfig config() const {
    const std::string base = "http://127.0.0.1:" + std::to_string(port_);
    GoogleConfig c;
    c.client_id = "cliente-de-prueba";
    c.auth_url = base + "/auth";
    c.token_url = base + "/token";
    c.revoke_url = base + "/revoke";
    c.userinfo_url = base + "/userinfo";
    c.api_url = base + "/drive/v3";
    c.upload_url = base + "/upload/drive/v3";
    return c;
  }
  // Plays the user's browser: follows the consent redirect back to the loopback listener.
  static void browse(const std::string& url) {
    const auto path_at = url.find('/', 7);
    httplib::Client google(url.substr(0, path_at));
    const auto consent = google.Get(url.substr(path_at));
    const std::string back = consent->get_header_value("Location");
    const auto back_path = back.find('/', 7);
    httplib::Client(back.substr(0, back_path)).Get(back.substr(back_path));
  }
  // The caller must hold mutex_, as the handlers above do; at() throws for an unknown id. The
  // version goes out as a string, the way Drive v3 writes 64-bit numbers.
  Json meta(const std::string& id) {
    const DriveFile& f = files_.at(id);
    return {{"id", id},
            {"name", f.name},
            {"mimeType", f.mime},
            {"version", std::to_string(f.version)},
            {"webViewLink", "https://drive.example/" + id},
            {"parents", {"carpeta1"}}};
  }
  // On refusal the 401 is already set, so a handler just returns. The refreshed token acc2 passes
  // in either case, while acc1 stops working once a test sets reject_first_token_.
  bool authorised(const httplib::Request& req, httplib::Response& res) {
    const std::string auth = req.get_header_value("Authorization");
    if (auth == "Bearer acc2" || (auth == "Bearer acc1" && !reject_first_token_)) return true;
    res.status = 401;
    return false;
  }

  std::mutex mutex_;
  std::map<std::string, DriveFile> files_;
  std::string challenge_, revoked_;
  int refreshes_ = 0;
  bool reject_first_token_ = false;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class GoogleTest : public ::testing::Test {
 protected:
  void start(GoogleConfig google) {
    ServiceConfig config = testing::test_service_config(dir_.path());
    config.google = std::move(google);
    service_ = std::make_unique<Service>(config);
    ASSERT_TRUE(service_->bind());
    thread_ = std::thread([this] { service_->run(); });
    root_ = dir_.path() / "proyecto";
    std::filesystem::create_directories(root_);
    project_ = call("POST", "/api/projects", {{"path", root_.string()}, {"create", false}, {"name", "P"}})["project"]["id"];
  }
  void TearDown() override {
    if (!service_) return;
    service_->stop();
    thread_.join();
  }
  // Sends one request and leaves its HTTP status in status_, or 0 when no answer came. An empty
  // body gives a null Json, and looking up a key in that gives null too, so tests can index the
  // result directly.
  Json call(const std::string& method, const std::string& path, const Json& body = nullptr) {
    httplib::Client client("127.0.0.1", service_->port());
    const httplib::Headers headers{{"X-Auth-Token", "tok"}};
    auto result = method == "GET" ? client.Get(path, headers)
                                  : client.Post(path, headers, body.is_null() ? "" : body.dump(), "application/json");
    status_ = result ? result->status : 0;
    return result && !result->body.empty() ? Json::parse(result->body) : Json();
  }
  // The request returns 204 before the sign-in is complete, so the status is polled, for about two
  // seconds of sleeping at most. Running out of tries is not reported here; the checks that follow
  // in the test notice it.
  void connect() {
    call("POST", "/api/integrations/google/connect");
    ASSERT_EQ(status_, 204);
    for (int i = 0; i < 200 && call("GET", "/api/integrations/google")["connected"] != true; ++i) {
      std::this_thread::sleep_for(10ms);
    }
  }
  std::string drive(const char* action) const { return "/api/projects/" + project_ + "/drive/" + action; }
  std::string read(const std::string& relative) {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir dir_;
  GoogleStandIn google_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
  std::filesystem::path root_;
  std::string project_;
  int status_ = 0;
};

TEST_F(GoogleTest, WithoutAClientIdTheIntegrationIsUnconfigured) {
  start({});
  const Json status = call("GET", "/api/integrations/google");
  EXPECT_EQ(status["configured"], false);
  EXPECT_EQ(status["connected"], false);
  EXPECT_EQ(call("POST", "/api/integrations/google/connect")["reason"], "google_not_configured");
  // A missing link is reported ahead of the missing configuration: the answer is a plain 404
  // without a reason.
  EXPECT_EQ(call("POST", drive("pull"), {{"path", "documentos/x.docx"}})["reason"], nullptr);
  EXPECT_EQ(status_, 404);  // nothing is linked
}

TEST_F(GoogleTest, SignInThroughTheBrowserWithPkceAndForgetOnDisconnect) {
  GoogleConfig config = google_.config();
  std::string opened;
  config.open_browser = [&](const std::string& url) {
    opened = url;
    // The redirect is followed on a thread of its own, so the callback returns at once, as a real
    // browser launch would, and the connect request can finish.
    std::thread([url] { GoogleStandIn::browse(url); }).detach();
  };
  start(config);
  connect();
  const Json status = call("GET", "/api/integrations/google");
  EXPECT_EQ(status["connected"], true);
  EXPECT_EQ(status["email"], "ana@example.com");
  EXPECT_NE(opened.find("code_challenge_method=S256"), std::string::npos);
  // The refresh token must not show up anywhere in the status the page receives.
  EXPECT_EQ(status.dump().find("ref1"), std::string::npos);

  call("POST", "/api/integrations/google/disconnect");
  // The service revokes the token before it answers the disconnect request, so the value is
  // already there.
  EXPECT_EQ(google_.revoked_, "ref1");
  EXPECT_EQ(call("GET", "/api/integrations/google")["connected"], false);
}

TEST_F(GoogleTest, ARedirectWithAnotherStateIsRefused) {
  GoogleConfig config = google_.config();
  config.open_browser = [](const std::string& url) {
    std::thread([url] {
      // Change one character of the state before coming back.
      std::string tampered = url;
      // "state=" has six characters, so this is the first character of the value. A '0' turns into
      // '1' and anything else into '0', which guarantees a difference.
      const auto at = tampered.find("state=") + 6;
      tampered[at] = tampered[at] == '0' ? '1' : '0';
      GoogleStandIn::browse(tampered);
    }).detach();
  };
  start(config);
  call("POST", "/api/integrations/google/connect");
  // A refused redirect gives no event to wait for, so the test allows it time to arrive before
  // checking that nothing was connected.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(call("GET", "/api/integrations/google")["connected"], false);
}

TEST_F(GoogleTest, ImportPullAndPushNoticeChangesOnTheOtherSide) {
  GoogleConfig config = google_.config();
  config.open_browser = [](const std::string& url) { std::thread([url] { GoogleStandIn::browse(url); }).detach(); };
  start(config);
  connect();

  const Json imported = call("POST", drive("import"), {{"fileIds", {"gdoc1", "docx1", "sheet1"}}});
  ASSERT_EQ(status_, 200) << imported;
  // The paths come back in the order of the request. The Google document gains a .docx extension,
  // and the spreadsheet is listed as skipped without failing the import.
  EXPECT_EQ(imported["files"], Json::parse(R"([{"path":"documentos/Informe.docx"},{"path":"documentos/Contrato.docx"}])"));
  EXPECT_EQ(imported["skipped"][0]["name"], "Cuentas");
  EXPECT_EQ(read("documentos/Informe.docx"), "docx-de-gdoc");
  EXPECT_EQ(call("GET", drive("links"))["links"].size(), 2u);
  // An id with characters outside those of a Drive id must be turned down with a 400.
  EXPECT_EQ(call("POST", drive("import"), {{"fileIds", {"../x"}}}).is_null(), false);
  EXPECT_EQ(status_, 400);

  // Pull: nothing new, then a Drive change comes in.
  EXPECT_EQ(call("POST", drive("pull"), {{"path", "documentos/Contrato.docx"}})["changed"], false);
  {
    std::lock_guard lock(google_.mutex_);
    google_.files_["docx1"].bytes = "docx-nuevo";
    ++google_.files_["docx1"].version;
  }
  EXPECT_EQ(call("POST", drive("pull"), {{"path", "documentos/Contrato.docx"}})["changed"], true);
  EXPECT_EQ(read("documentos/Contrato.docx"), "docx-nuevo");

  // A local edit is not thrown away without asking.
  std::ofstream(root_ / "documentos/Contrato.docx") << "editado aquí";
  EXPECT_EQ(call("POST", drive("pull"), {{"path", "documentos/Contrato.docx"}})["reason"], "local_changed");
  EXPECT_EQ(read("documentos/Contrato.docx"), "editado aquí");

  // Push: Drive changed meanwhile, so it asks; forced, it replaces; a copy leaves the original.
  {
    std::lock_guard lock(google_.mutex_);
    // Just the version moves and the bytes stay the same, so the expected refusal has to come from
    // the metadata.
    ++google_.files_["docx1"].version;
  }
  EXPECT_EQ(call("POST", drive("push"), {{"path", "documentos/Contrato.docx"}, {"mode", "update"}})["reason"],
            "remote_changed");
  const Json forced = call("POST", drive("push"), {{"path", "documentos/Contrato.docx"}, {"mode", "update"}, {"force", true}});
  EXPECT_EQ(forced["link"], "https://drive.example/docx1") << forced;
  EXPECT_EQ(google_.files_["docx1"].bytes, "editado aquí");
  const Json copy = call("POST", drive("push"), {{"path", "documentos/Contrato.docx"}, {"mode", "copy"}});
  ASSERT_EQ(status_, 200) << copy;
  EXPECT_EQ(google_.files_[copy["link"].get<std::string>().substr(22)].name, "Contrato.docx (copia)");

  // Export makes a new Google Doc linked to the file; the token is refreshed once refused.
  google_.reject_first_token_ = true;
  const Json exported = call("POST", drive("export"), {{"path", "documentos/Informe.docx"}});
  ASSERT_EQ(status_, 200) << exported;
  EXPECT_EQ(google_.refreshes_, 1);
  const std::string id = exported["link"].get<std::string>().substr(22);
  EXPECT_EQ(google_.files_[id].mime, "application/vnd.google-apps.document");
  EXPECT_EQ(google_.files_[id].name, "Informe");
}

}  // namespace
}  // namespace quillory::backend

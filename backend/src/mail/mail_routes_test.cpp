// Outgoing mail through the service against a loopback SMTP server with TLS.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <thread>

#include "app/service.h"
#include "core/json_util.h"
#include "mail/mime_message.h"
#include "test_support/smtp_stand_in.h"
#include "test_support/temp_dir.h"
#include "test_support/test_config.h"

namespace quillory::backend {
namespace {

using testing::SmtpStandIn;
using testing::TempDir;

struct Reply {
  int status = 0;
  Json body;
};

class MailRoutesTest : public ::testing::TestWithParam<SmtpStandIn::Mode> {
 protected:
  void SetUp() override {
    smtp_ = std::make_unique<SmtpStandIn>(GetParam(), "ana@example.com", "clave-correcta", dir_.path());
    ServiceConfig config = testing::test_service_config(dir_.path());
    config.smtp_ca_file = smtp_->certificate_file().string();
    service_ = std::make_unique<Service>(config);
    ASSERT_TRUE(service_->bind());
    thread_ = std::thread([this] { service_->run(); });
    std::filesystem::create_directories(dir_.path() / "proyecto" / "documentos");
    std::ofstream(dir_.path() / "proyecto" / "documentos" / "contrato.docx") << "PK-bytes";
    std::ofstream(dir_.path() / "secreto.txt") << "fuera";
    const Reply added = call("POST", "/api/projects",
                             {{"path", (dir_.path() / "proyecto").string()}, {"create", false}, {"name", "P"}});
    ASSERT_EQ(added.status, 200) << added.body;
    project_ = added.body["project"]["id"];
  }
  void TearDown() override {
    service_->stop();
    thread_.join();
  }
  Reply call(const std::string& method, const std::string& path, const Json& body = nullptr) {
    httplib::Client client("127.0.0.1", service_->port());
    client.set_read_timeout(60, 0);
    const httplib::Headers headers{{"X-Auth-Token", "tok"}};
    const std::string text = body.is_null() ? std::string() : body.dump();
    httplib::Result result = method == "GET"      ? client.Get(path, headers)
                             : method == "DELETE" ? client.Delete(path, headers)
                             : method == "PUT"    ? client.Put(path, headers, text, "application/json")
                                                  : client.Post(path, headers, text, "application/json");
    if (!result) return {};
    return {result->status, result->body.empty() ? Json() : Json::parse(result->body, nullptr, false)};
  }
  Json settings(const std::string& password) {
    Json s = {{"host", "127.0.0.1"},
              {"port", smtp_->port()},
              {"security", GetParam() == SmtpStandIn::Mode::ImplicitTls ? "tls" : "starttls"},
              {"username", ""},
              {"fromName", "Ana Pérez"},
              {"fromEmail", "ana@example.com"}};
    if (!password.empty()) s["password"] = password;
    return s;
  }
  std::string send_path() const { return "/api/projects/" + project_ + "/mail/send"; }

  TempDir dir_;
  std::unique_ptr<SmtpStandIn> smtp_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
  std::string project_;
};

TEST_P(MailRoutesTest, SettingsKeepThePasswordToThemselves) {
  EXPECT_EQ(call("GET", "/api/integrations/smtp").body["configured"], false);
  ASSERT_EQ(call("PUT", "/api/integrations/smtp", settings("clave-correcta")).status, 204);
  const Json status = call("GET", "/api/integrations/smtp").body;
  EXPECT_EQ(status["configured"], true);
  EXPECT_EQ(status["hasPassword"], true);
  EXPECT_EQ(status["username"], "ana@example.com");  // an empty user means the sender
  EXPECT_EQ(status.dump().find("clave-correcta"), std::string::npos);
  // Saving again without a password keeps the stored one.
  ASSERT_EQ(call("PUT", "/api/integrations/smtp", settings("")).status, 204);
  EXPECT_EQ(call("GET", "/api/integrations/smtp").body["hasPassword"], true);

  struct Bad {
    const char* key;
    Json value;
  } bad[] = {{"host", "smtp.example.com\r\nX"}, {"port", 0}, {"port", 70000}, {"security", "none"},
             {"fromEmail", "no-es-correo"},       {"fromName", "a\nb"}};
  for (const auto& b : bad) {
    Json s = settings("x");
    s[b.key] = b.value;
    EXPECT_EQ(call("PUT", "/api/integrations/smtp", s).status, 400) << b.key;
  }
  ASSERT_EQ(call("DELETE", "/api/integrations/smtp").status, 204);
  EXPECT_EQ(call("GET", "/api/integrations/smtp").body["hasPassword"], false);
}

TEST_P(MailRoutesTest, SendsWithAttachmentsAndListsWhatWasSent) {
  ASSERT_EQ(call("PUT", "/api/integrations/smtp", settings("clave-correcta")).status, 204);
  const Reply test = call("POST", "/api/integrations/smtp/test");
  ASSERT_EQ(test.status, 200) << test.body;
  EXPECT_EQ(test.body["sentTo"], "ana@example.com");

  const Reply sent = call("POST", send_path(),
                          {{"provider", "smtp"},
                           {"to", {"cliente@example.com"}},
                           {"cc", {"socio@example.com"}},
                           {"subject", "Contrato"},
                           {"body", "Adjunto."},
                           {"attachments", {"documentos/contrato.docx"}}});
  ASSERT_EQ(sent.status, 200) << sent.body;
  const std::string id = sent.body["messageId"];
  const auto mails = smtp_->received();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[1].from, "ana@example.com");
  EXPECT_EQ(mails[1].recipients, (std::vector<std::string>{"cliente@example.com", "socio@example.com"}));
  EXPECT_NE(mails[1].data.find("Message-ID: " + id), std::string::npos);
  EXPECT_NE(mails[1].data.find(base64_encode("PK-bytes")), std::string::npos);

  const Json list = call("GET", "/api/projects/" + project_ + "/mail/sent").body["sent"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["messageId"], id);
  EXPECT_EQ(list[0]["attachments"], Json::array({"documentos/contrato.docx"}));
  EXPECT_FALSE(list[0].contains("body"));
}

TEST_P(MailRoutesTest, FailuresCarryTheReasonsTheDialogExplains) {
  const Json message = {{"provider", "smtp"}, {"to", {"c@example.com"}}, {"subject", "s"}, {"body", "b"}};
  EXPECT_EQ(call("POST", send_path(), message).body["reason"], "smtp_not_configured");

  ASSERT_EQ(call("PUT", "/api/integrations/smtp", settings("clave-mala")).status, 204);
  const Reply auth = call("POST", send_path(), message);
  EXPECT_EQ(auth.status, 502);
  EXPECT_EQ(auth.body["reason"], "smtp_auth");
  EXPECT_EQ(auth.body.dump().find("clave-mala"), std::string::npos);

  Json unreachable = settings("clave-correcta");
  unreachable["port"] = 1;
  ASSERT_EQ(call("PUT", "/api/integrations/smtp", unreachable).status, 204);
  EXPECT_EQ(call("POST", send_path(), message).body["reason"], "smtp_unreachable");
  EXPECT_TRUE(smtp_->received().empty());
}

TEST_P(MailRoutesTest, RefusesBadRecipientsAndAttachmentsOutsideTheProject) {
  ASSERT_EQ(call("PUT", "/api/integrations/smtp", settings("clave-correcta")).status, 204);
  const Json base = {{"provider", "smtp"}, {"to", {"c@example.com"}}, {"subject", "s"}, {"body", "b"}};
  struct Case {
    const char* key;
    Json value;
    int status;
  } cases[] = {{"to", Json::array(), 400},
               {"to", {"c@example.com\r\nRCPT TO:<x@y.z>"}, 400},
               {"cc", {"sin-arroba"}, 400},
               {"attachments", {"../secreto.txt"}, 400},
               {"attachments", {"documentos/no-existe.pdf"}, 404},
               {"provider", "gmail", 400}};
  for (const auto& c : cases) {
    Json body = base;
    body[c.key] = c.value;
    EXPECT_EQ(call("POST", send_path(), body).status, c.status) << c.key << " " << c.value;
  }
  EXPECT_TRUE(smtp_->received().empty());
}

std::string mode_name(const ::testing::TestParamInfo<SmtpStandIn::Mode>& mode) {
  return mode.param == SmtpStandIn::Mode::ImplicitTls ? "ImplicitTls" : "StartTls";
}

INSTANTIATE_TEST_SUITE_P(Security, MailRoutesTest,
                         ::testing::Values(SmtpStandIn::Mode::ImplicitTls, SmtpStandIn::Mode::StartTls), mode_name);

TEST(MailTrust, AnUntrustedCertificateIsNotAccepted) {
  TempDir dir;
  SmtpStandIn smtp(SmtpStandIn::Mode::ImplicitTls, "ana@example.com", "clave", dir.path());
  ServiceConfig config = testing::test_service_config(dir.path());  // the system's trust store only
  Service service(config);
  ASSERT_TRUE(service.bind());
  std::thread thread([&] { service.run(); });
  httplib::Client client("127.0.0.1", service.port());
  const httplib::Headers headers{{"X-Auth-Token", "tok"}};
  const Json s = {{"host", "127.0.0.1"}, {"port", smtp.port()}, {"security", "tls"}, {"fromEmail", "ana@example.com"},
                  {"password", "clave"}};
  ASSERT_EQ(client.Put("/api/integrations/smtp", headers, s.dump(), "application/json")->status, 204);
  const auto result = client.Post("/api/integrations/smtp/test", headers, "", "application/json");
  EXPECT_EQ(Json::parse(result->body)["reason"], "smtp_unreachable");
  EXPECT_TRUE(smtp.received().empty());
  service.stop();
  thread.join();
}

}  // namespace
}  // namespace quillory::backend

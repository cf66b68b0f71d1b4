// Sign-in by e-mail code against a loopback account service.
#include "account/account_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "core/api_error.h"
#include "store/database.h"
#include "test_support/temp_dir.h"

namespace quillory::backend {
namespace {

using testing::TempDir;

// Knows one existing address; a new address must accept the terms first.
class AccountStandIn {
 public:
  AccountStandIn() {
    server_.Post("/v1/codes", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(Json{{"sentTo", Json::parse(req.body)["email"]}}.dump(), "application/json");
    });
    server_.Post("/v1/sessions", [](const httplib::Request& req, httplib::Response& res) {
      const Json body = Json::parse(req.body);
      if (body["code"] != "123456") {
        res.status = 400;
        res.set_content(R"({"message":"El código no es válido."})", "application/json");
      } else if (body["email"] != "ya@example.com" && !body["acceptTerms"].get<bool>()) {
        res.status = 409;
        res.set_content(R"({"message":"Acepta los términos.","reason":"terminos"})", "application/json");
      } else {
        res.set_content(Json{{"token", "sesion-secreta"}, {"account", {{"email", body["email"]}}}}.dump(),
                        "application/json");
      }
    });
    server_.Delete("/v1/sessions/current", [this](const httplib::Request& req, httplib::Response&) {
      last_auth_ = req.get_header_value("Authorization");
    });
    server_.Post("/v1/account/delete", [this](const httplib::Request& req, httplib::Response& res) {
      last_auth_ = req.get_header_value("Authorization");
      if (Json::parse(req.body)["code"] != "654321") res.status = 400;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~AccountStandIn() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string last_auth_;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class AccountServiceTest : public ::testing::Test {
 protected:
  AccountService account(const std::string& url) { return AccountService(url, settings_, secrets_); }
  std::string reason_of(const std::function<void()>& action) {
    try {
      action();
    } catch (const ApiError& e) {
      return e.reason().empty() ? "status " + std::to_string(e.status()) : e.reason();
    }
    return "ok";
  }

  TempDir dir_;
  Database db_{dir_.path() / "db.sqlite"};
  SettingsRepo settings_{db_};
  SecretStore secrets_{dir_.path() / "secrets.json"};
  AccountStandIn service_;
};

TEST_F(AccountServiceTest, NewAddressAcceptsTheTermsThenSignsIn) {
  AccountService a = account(service_.url());
  EXPECT_EQ(a.status()["account"], nullptr);
  EXPECT_EQ(a.send_code("nueva@example.com"), "nueva@example.com");
  EXPECT_EQ(reason_of([&] { a.verify("nueva@example.com", "123456", false); }), "terminos");
  EXPECT_EQ(a.status()["account"], nullptr);
  EXPECT_EQ(reason_of([&] { a.verify("nueva@example.com", "000000", true); }), "status 400");
  a.verify("nueva@example.com", "123456", true);
  EXPECT_EQ(a.status()["account"]["email"], "nueva@example.com");
  EXPECT_EQ(a.status().dump().find("sesion-secreta"), std::string::npos);
  EXPECT_EQ(settings_.get("account")->dump().find("sesion-secreta"), std::string::npos);

  a.logout();
  EXPECT_EQ(service_.last_auth_, "Bearer sesion-secreta");
  EXPECT_EQ(a.status()["account"], nullptr);
}

TEST_F(AccountServiceTest, DeletionNeedsTheCodeAndForgetsTheAccount) {
  AccountService a = account(service_.url());
  a.verify("ya@example.com", "123456", false);
  EXPECT_EQ(reason_of([&] { a.remove("111111"); }), "status 400");
  EXPECT_EQ(a.status()["account"]["email"], "ya@example.com");
  a.remove("654321");
  EXPECT_EQ(a.status()["account"], nullptr);
}

TEST_F(AccountServiceTest, InputIsCheckedBeforeAnythingLeaves) {
  AccountService a = account(service_.url());
  for (const char* code : {"12345", "1234567", "12345a", " 12345"}) {
    EXPECT_EQ(reason_of([&] { a.verify("ya@example.com", code, false); }), "status 400") << code;
  }
  EXPECT_EQ(reason_of([&] { a.send_code("sin arroba"); }), "status 400");
}

TEST_F(AccountServiceTest, WithoutAUsableServiceAccountsAreUnavailableButSignOutWorks) {
  for (const char* url : {"", "http://cuentas.example.com", "ftp://127.0.0.1"}) {
    EXPECT_EQ(reason_of([&] { account(url).send_code("a@example.com"); }), "cuenta_no_disponible") << url;
  }
  AccountService a = account(service_.url());
  a.verify("ya@example.com", "123456", false);
  // The service is gone: signing out of this computer still works.
  account("http://127.0.0.1:1").logout();
  EXPECT_EQ(a.status()["account"], nullptr);
}

}  // namespace
}  // namespace quillory::backend

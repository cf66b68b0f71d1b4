#pragma once
// The optional user account: sign-in by an e-mail code through the account service,
// whose address is a setting of the build or the environment (none is built in). The
// session token lives in the secret store; the signed-in address in the settings.
#include <string>

#include "core/json_util.h"
#include "store/secrets.h"
#include "store/settings_repo.h"

namespace quillory::backend {

class AccountService {
 public:
  AccountService(std::string service_url, SettingsRepo& settings, SecretStore& secrets)
      : url_(std::move(service_url)), settings_(settings), secrets_(secrets) {}

  // {"account": null} or {"account": {"email": ...}}
  Json status();
  // Returns the address the code went to.
  std::string send_code(const std::string& email);
  // Throws ApiError with reason "terminos" when the terms must be accepted first.
  void verify(const std::string& email, const std::string& code, bool accept_terms);
  // Forgets the session here even when the service cannot be told.
  void logout();
  void remove(const std::string& code);

  // http(s) address usable as the service: https, or http only on a loopback host.
  static bool usable_service_url(const std::string& url);

 private:
  Json call(const std::string& method, const std::string& path, const Json& body, bool with_session);
  void forget();

  std::string url_;
  SettingsRepo& settings_;
  SecretStore& secrets_;
};

}  // namespace quillory::backend

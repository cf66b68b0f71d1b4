#pragma once
// The outgoing mail account: server settings in the settings table, the password in the
// secret store. The password is never handed back to the page.
#include <optional>
#include <string>

#include "core/json_util.h"
#include "store/secrets.h"
#include "store/settings_repo.h"

namespace quillory::backend {

struct SmtpSettings {
  std::string host;
  int port = 0;
  std::string security;  // "tls" (implicit) or "starttls"
  std::string username;
  std::string from_name;
  std::string from_email;
};

class SmtpAccount {
 public:
  SmtpAccount(SettingsRepo& settings, SecretStore& secrets) : settings_(settings), secrets_(secrets) {}

  std::optional<SmtpSettings> load();
  std::optional<std::string> password() { return secrets_.get(kPasswordSecret); }
  // The reply of GET /api/integrations/smtp.
  Json status();
  // Validates `body` (throws ApiError 400) and stores it; a `password` key replaces the
  // stored one, its absence keeps it.
  void save(const Json& body);
  void remove();

 private:
  static constexpr const char* kSettingsKey = "smtp";
  static constexpr const char* kPasswordSecret = "smtp.password";
  SettingsRepo& settings_;
  SecretStore& secrets_;
};

}  // namespace quillory::backend

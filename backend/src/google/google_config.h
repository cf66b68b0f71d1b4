#pragma once
// Where the Google sign-in and Drive are reached, and which OAuth client this build uses.
// No client is built in: without a client id the integration reports itself unconfigured.
#include <functional>
#include <string>

namespace quillory::backend {

struct GoogleConfig {
  std::string client_id;
  std::string client_secret;  // installed-app clients may have one; it is not a secret there
  std::string auth_url = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string token_url = "https://oauth2.googleapis.com/token";
  std::string revoke_url = "https://oauth2.googleapis.com/revoke";
  std::string userinfo_url = "https://openidconnect.googleapis.com/v1/userinfo";
  std::string api_url = "https://www.googleapis.com/drive/v3";
  std::string upload_url = "https://www.googleapis.com/upload/drive/v3";
  // Opens an address in the user's browser; empty means the system's opener.
  std::function<void(const std::string&)> open_browser;
};

}  // namespace quillory::backend

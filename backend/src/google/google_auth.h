#pragma once
// The Google account of this computer: the OAuth 2.0 authorisation-code flow with PKCE
// through the user's browser and a one-shot loopback redirect, tokens in the secret
// store (never handed out), access tokens refreshed when they run out.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/json_util.h"
#include "google/google_config.h"
#include "store/secrets.h"
#include "store/settings_repo.h"

namespace httplib {
class Server;
}

namespace quillory::backend {

class GoogleAuth {
 public:
  GoogleAuth(GoogleConfig config, SettingsRepo& settings, SecretStore& secrets);
  ~GoogleAuth();
  GoogleAuth(const GoogleAuth&) = delete;
  GoogleAuth& operator=(const GoogleAuth&) = delete;

  const GoogleConfig& config() const { return config_; }
  // {connected, configured, email}
  Json status();
  // Starts a sign-in in the browser; it completes when Google redirects back.
  void connect();
  void disconnect();
  // A valid access token; throws ApiError 409 when not connected.
  std::string access_token();
  // Forces a refresh after the API refused the current token.
  void expire_access_token();

 private:
  void finish(const std::string& code, const std::string& redirect_uri, const std::string& verifier);
  void store_tokens(const Json& reply);
  void stop_listener();

  GoogleConfig config_;
  SettingsRepo& settings_;
  SecretStore& secrets_;
  std::mutex mutex_;
  std::unique_ptr<httplib::Server> listener_;
  std::thread listener_thread_;
};

// base64url without padding, and PKCE's S256 challenge of a verifier.
std::string base64url(std::string_view bytes);
std::string pkce_challenge(const std::string& verifier);

}  // namespace quillory::backend

/*
 * Signs the user in to Google through the browser and keeps the resulting tokens usable. connect()
 * starts a loopback HTTP listener and sends the browser to the consent page; the redirect lands in
 * the listener's handler, where finish() trades the code for tokens and store_tokens() saves them.
 * Later calls to access_token() return the saved token until it runs out, then trade the refresh
 * token for a new one, which goes through store_tokens() as well. Tokens are read from the secret
 * store on each call and not kept in the object; mutex_ guards the listener and its thread.
 */
#include "google/google_auth.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include "core/api_error.h"
#include "core/json_util.h"
#include "core/random_id.h"
#include "mail/mime_message.h"
#include "net/http_client.h"

extern char** environ;

namespace quillory::backend {
namespace {

constexpr const char* kTokensSecret = "google.tokens";
constexpr const char* kAccountKey = "google.account";
constexpr const char* kScope = "openid email https://www.googleapis.com/auth/drive.file";
// Counted from connect(); a redirect that arrives later gets the failure page and its code is not
// used.
constexpr auto kSignInWindow = std::chrono::minutes(10);

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    if (!out.empty()) out += '&';
    out += httplib::detail::encode_query_param(key) + "=" + httplib::detail::encode_query_param(value);
  }
  return out;
}

// Posts a form and returns the reply as a JSON object. Status 400 or 401 becomes a 409 that tells
// the user to connect again; another error status, or a success whose JSON is not an object,
// becomes a 502.
Json post_form(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  request.body = form_encode(fields);
  request.timeout = std::chrono::seconds(30);
  request.max_bytes = 64 * 1024;
  const HttpResponse response = http_send(request);
  if (response.failure != HttpResponse::Failure::None) throw ApiError(502, "No se pudo contactar a Google.");
  Json reply = parse_json_bounded(response.body);
  if (!response.ok() || !reply.is_object()) {
    throw ApiError(response.status == 400 || response.status == 401 ? 409 : 502,
                   "Google rechazó la autorización. Vuelve a conectar Google Drive.", "google_auth");
  }
  return reply;
}

void system_open(const std::string& url) {
  // The address is passed as an argument of its own with no shell in between, so the '&' signs in
  // its query need no quoting.
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    throw ApiError(500, "No se pudo abrir el navegador.");
  }
  // Reap it in the background so no zombie is left.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
}

bool same_text(const std::string& a, const std::string& b) {
  // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both strings. Its
  // running time does not depend on where they differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string base64url(std::string_view bytes) {
  std::string text = base64_encode(bytes);
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

// The 32-byte digest becomes 44 base64 characters, the last one '=', so the result is 43
// characters long.
std::string pkce_challenge(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

GoogleAuth::GoogleAuth(GoogleConfig config, SettingsRepo& settings, SecretStore& secrets)
    : config_(std::move(config)), settings_(settings), secrets_(secrets) {}

GoogleAuth::~GoogleAuth() { stop_listener(); }

// Ends the current sign-in listener, or does nothing when there is none. The handles are moved out
// under the lock, but stopping and joining happen without it, so mutex_ is not held while a
// request is finishing. The join must come before the server is destroyed at the end of this
// function, because the thread runs on a bare pointer to it.
void GoogleAuth::stop_listener() {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    server = std::move(listener_);
    thread = std::move(listener_thread_);
  }
  if (server) server->stop();
  if (thread.joinable()) thread.join();
}

Json GoogleAuth::status() {
  const bool connected = secrets_.has(kTokensSecret);
  Json reply = {{"connected", connected}, {"configured", !config_.client_id.empty()}, {"email", nullptr}};
  // The saved address is reported just while tokens exist, so an account setting without tokens
  // still yields a null email.
  if (const auto account = settings_.get(kAccountKey); connected && account && account->contains("email")) {
    reply["email"] = (*account)["email"];
  }
  return reply;
}

void GoogleAuth::connect() {
  if (config_.client_id.empty()) {
    throw ApiError(409, "Google Drive no está configurado en esta instalación.", "google_not_configured");
  }
  // A new sign-in replaces a pending one; the old listener goes away together with the state and
  // verifier its handler captured.
  stop_listener();
  auto server = std::make_unique<httplib::Server>();
  const int port = server->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw ApiError(500, "No se pudo preparar el regreso desde Google.");
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(port) + "/callback";
  const std::string state = random_hex(16);
  const std::string verifier = base64url(random_hex(32));
  const auto deadline = std::chrono::steady_clock::now() + kSignInWindow;
  httplib::Server* raw = server.get();
  // Shared because the handler is stored in a copyable std::function and an atomic cannot be
  // copied; copies of the handler then see the same flag.
  auto used = std::make_shared<std::atomic<bool>>(false);
  // The handler captures this, so the object must outlive the listener; the destructor ensures it
  // by calling stop_listener().
  server->Get("/callback", [this, used, state, verifier, redirect_uri, deadline](const httplib::Request& req,
                                                                                  httplib::Response& res) {
    std::string page = "No se pudo conectar Google Drive. Vuelve a la aplicación e inténtalo de nuevo.";
    // One redirect only, within the sign-in window, with the state this sign-in sent.
    if (std::chrono::steady_clock::now() < deadline && same_text(req.get_param_value("state"), state) &&
        req.has_param("code") && !used->exchange(true)) {
      try {
        finish(req.get_param_value("code"), redirect_uri, verifier);
        page = "Google Drive quedó conectado. Ya puedes volver a la aplicación.";
      } catch (const std::exception&) {
      }
    }
    res.set_content(page, "text/plain; charset=utf-8");
  });
  const std::string url = config_.auth_url + "?" +
                          form_encode({{"client_id", config_.client_id},
                                       {"redirect_uri", redirect_uri},
                                       {"response_type", "code"},
                                       {"scope", kScope},
                                       {"state", state},
                                       {"code_challenge", pkce_challenge(verifier)},
                                       {"code_challenge_method", "S256"},
                                       {"access_type", "offline"},
                                       {"prompt", "consent"}});
  {
    std::lock_guard lock(mutex_);
    // Moving the unique_ptr leaves the server at the same address, so raw stays valid until
    // stop_listener() destroys it.
    listener_ = std::move(server);
    listener_thread_ = std::thread([raw] { raw->listen_after_bind(); });
  }
  while (!raw->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The browser is opened once the listener runs, since the redirect may come back at once.
  if (config_.open_browser) {
    config_.open_browser(url);
  } else {
    system_open(url);
  }
}

// Trades the code for tokens. OAuth requires the same redirect_uri as in the consent request, and
// the verifier whose hash was sent there as the challenge. Without a refresh token the sign-in
// fails here, before anything is stored.
void GoogleAuth::finish(const std::string& code, const std::string& redirect_uri, const std::string& verifier) {
  std::vector<std::pair<std::string, std::string>> fields = {{"grant_type", "authorization_code"},
                                                             {"code", code},
                                                             {"redirect_uri", redirect_uri},
                                                             {"client_id", config_.client_id},
                                                             {"code_verifier", verifier}};
  if (!config_.client_secret.empty()) fields.emplace_back("client_secret", config_.client_secret);
  const Json reply = post_form(config_.token_url, fields);
  if (!reply.contains("refresh_token")) throw ApiError(502, "Google no entregó un permiso duradero.");
  if (!reply.contains("access_token") || !reply["access_token"].is_string()) {
    throw ApiError(502, "Google no entregó un permiso de acceso.");
  }
  // The account first, so that a connected status always has its address.
  HttpRequest request;
  request.url = config_.userinfo_url;
  request.headers = {{"Authorization", "Bearer " + reply["access_token"].get<std::string>()}};
  request.max_bytes = 64 * 1024;
  const HttpResponse response = http_send(request);
  const Json info = parse_json_bounded(response.body);
  // A reply that does not pass these checks leaves the account setting as it was, and the tokens
  // are still stored below.
  if (response.ok() && info.is_object() && info.contains("email") && info["email"].is_string() &&
      is_mail_address(info["email"].get<std::string>())) {
    settings_.set(kAccountKey, {{"email", info["email"]}});
  }
  store_tokens(reply);
}

void GoogleAuth::store_tokens(const Json& reply) {
  if (!reply.contains("access_token") || !reply["access_token"].is_string()) {
    throw ApiError(502, "Google no entregó un permiso de acceso.");
  }
  // The new values are merged into the stored ones, because a refresh reply may carry no refresh
  // token and the old one must then survive.
  Json tokens = parse_json_bounded(secrets_.get(kTokensSecret).value_or("{}"));
  if (!tokens.is_object()) tokens = Json::object();
  tokens["access"] = reply["access_token"];
  if (reply.contains("refresh_token") && reply["refresh_token"].is_string()) tokens["refresh"] = reply["refresh_token"];
  const long long lifetime = reply.value("expires_in", 3600LL);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // The token counts as expired a minute early, so it does not run out during a request: 3600
  // gives now + 3540, while 30 gives now, which access_token() already treats as expired.
  tokens["expires"] = now.count() + std::max(0LL, lifetime - 60);
  secrets_.set(kTokensSecret, tokens.dump());
}

std::string GoogleAuth::access_token() {
  const auto stored = secrets_.get(kTokensSecret);
  if (!stored) throw ApiError(409, "Conecta Google Drive en Ajustes › Integraciones.", "google_not_connected");
  Json tokens = parse_json_bounded(*stored);
  if (!tokens.is_object() || !tokens.contains("refresh")) {
    throw ApiError(409, "Conecta Google Drive en Ajustes › Integraciones.", "google_not_connected");
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // An expiry equal to the current second counts as expired, as does a missing one, which reads as
  // 0.
  if (tokens.contains("access") && tokens.value("expires", 0LL) > now.count()) return tokens["access"];
  std::vector<std::pair<std::string, std::string>> fields = {
      {"grant_type", "refresh_token"}, {"refresh_token", tokens["refresh"]}, {"client_id", config_.client_id}};
  if (!config_.client_secret.empty()) fields.emplace_back("client_secret", config_.client_secret);
  const Json reply = post_form(config_.token_url, fields);
  // store_tokens() throws when the reply has no access token string, so the line after it can rely
  // on one.
  store_tokens(reply);
  return reply["access_token"];
}

void GoogleAuth::expire_access_token() {
  const auto stored = secrets_.get(kTokensSecret);
  if (!stored) return;
  Json tokens = parse_json_bounded(*stored);
  if (!tokens.is_object()) return;
  // Zero makes the next access_token() call take the refresh path; the refresh token stays in
  // place.
  tokens["expires"] = 0;
  secrets_.set(kTokensSecret, tokens.dump());
}

void GoogleAuth::disconnect() {
  // The listener goes first, so that a redirect still being handled cannot store new tokens after
  // the erase below.
  stop_listener();
  if (const auto stored = secrets_.get(kTokensSecret)) {
    const Json tokens = parse_json_bounded(*stored);
    if (tokens.is_object() && tokens.contains("refresh")) {
      try {
        post_form(config_.revoke_url, {{"token", tokens["refresh"]}});
      } catch (const ApiError&) {
        // Forgetting the permission here must work even when Google cannot be reached.
      }
    }
  }
  secrets_.erase(kTokensSecret);
  settings_.erase(kAccountKey);
}

}  // namespace quillory::backend

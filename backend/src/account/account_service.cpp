#include "account/account_service.h"

#include <algorithm>

#include "core/api_error.h"
#include "core/json_util.h"
#include "mail/mime_message.h"
#include "net/http_client.h"

namespace quillory::backend {
namespace {

constexpr const char* kAccountKey = "account";
constexpr const char* kSessionSecret = "account.session";

bool is_six_digits(const std::string& code) {
  return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string short_text(const Json& value, std::size_t limit) {
  if (!value.is_string()) return {};
  std::string text = value.get<std::string>();
  if (text.size() > limit || !is_valid_utf8(text)) return {};
  return text;
}

}  // namespace

bool AccountService::usable_service_url(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return url.size() > 8;
  for (const char* loopback : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/",
                               "http://[::1]:", "http://[::1]/"}) {
    if (url.rfind(loopback, 0) == 0) return true;
  }
  return false;
}

Json AccountService::status() {
  const auto stored = settings_.get(kAccountKey);
  if (stored && stored->is_object() && stored->contains("email") && secrets_.has(kSessionSecret)) {
    return {{"account", {{"email", (*stored)["email"]}}}};
  }
  return {{"account", nullptr}};
}

Json AccountService::call(const std::string& method, const std::string& path, const Json& body, bool with_session) {
  if (!usable_service_url(url_)) {
    throw ApiError(503, "La cuenta no está disponible en este equipo: falta la dirección del servicio de cuentas.",
                   "cuenta_no_disponible");
  }
  HttpRequest request;
  request.method = method;
  request.url = url_ + path;
  request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  if (with_session) {
    const auto session = secrets_.get(kSessionSecret);
    if (!session) throw ApiError(401, "No hay una sesión abierta en este equipo.");
    request.headers.emplace_back("Authorization", "Bearer " + *session);
  }
  request.body = dump_json(body);
  request.timeout = std::chrono::seconds(30);
  request.max_bytes = 64 * 1024;
  const HttpResponse response = http_send(request);
  if (response.failure != HttpResponse::Failure::None) {
    throw ApiError(502, "No se pudo contactar el servicio de cuentas. Revisa tu conexión a internet.");
  }
  Json reply = parse_json_bounded(response.body);
  if (reply.is_discarded() || !reply.is_object()) reply = Json::object();
  if (response.ok()) return reply;
  const std::string reason = short_text(reply.value("reason", Json()), 64);
  std::string message = short_text(reply.value("message", Json()), 500);
  if (reason == "terminos") {
    throw ApiError(409, message.empty() ? "Para crear tu cuenta, acepta antes la política de datos." : message,
                   "terminos");
  }
  if (message.empty()) message = "El servicio de cuentas rechazó la solicitud.";
  throw ApiError(response.status == 401 || response.status == 403 ? 401 : 400, message, reason);
}

std::string AccountService::send_code(const std::string& email) {
  if (!is_mail_address(email)) throw bad_request("Escribe un correo válido.");
  const Json reply = call("POST", "/v1/codes", {{"email", email}}, false);
  const std::string sent_to = short_text(reply.value("sentTo", Json()), 254);
  return sent_to.empty() ? email : sent_to;
}

void AccountService::verify(const std::string& email, const std::string& code, bool accept_terms) {
  if (!is_mail_address(email)) throw bad_request("Escribe un correo válido.");
  if (!is_six_digits(code)) throw bad_request("El código tiene 6 dígitos.");
  const Json reply = call("POST", "/v1/sessions", {{"email", email}, {"code", code}, {"acceptTerms", accept_terms}}, false);
  const std::string token = short_text(reply.value("token", Json()), 4096);
  if (token.empty()) throw ApiError(502, "El servicio de cuentas no devolvió una sesión.");
  std::string signed_in = email;
  if (const auto account = reply.find("account"); account != reply.end() && account->is_object()) {
    const std::string from_service = short_text(account->value("email", Json()), 254);
    if (is_mail_address(from_service)) signed_in = from_service;
  }
  secrets_.set(kSessionSecret, token);
  settings_.set(kAccountKey, {{"email", signed_in}});
}

void AccountService::logout() {
  try {
    if (secrets_.has(kSessionSecret)) call("DELETE", "/v1/sessions/current", Json::object(), true);
  } catch (const ApiError&) {
    // Signing out of this computer must work offline too.
  }
  forget();
}

void AccountService::remove(const std::string& code) {
  if (!is_six_digits(code)) throw bad_request("El código tiene 6 dígitos.");
  call("POST", "/v1/account/delete", {{"code", code}}, true);
  forget();
}

void AccountService::forget() {
  secrets_.erase(kSessionSecret);
  settings_.erase(kAccountKey);
}

}  // namespace quillory::backend

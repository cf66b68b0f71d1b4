/*
 * Keeps the mail account in two stores: server settings as one JSON object in the settings
 * repository, the password in the secret store. save checks the whole request before it writes,
 * and load rebuilds SmtpSettings, treating an incomplete record as no account. status builds on
 * load and tells whether a password exists, not what it is.
 */
#include "mail/smtp_settings.h"

#include <algorithm>

#include "core/api_error.h"
#include "mail/mime_message.h"

namespace quillory::backend {
namespace {

bool has_control_characters(const std::string& text) {
  // The cast keeps UTF-8 bytes, negative where char is signed, from counting as below 0x20.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string optional_text(const Json& body, const char* key) {
  const auto it = body.find(key);
  // A missing key and null both read as empty text; the callers decide whether that is allowed.
  if (it == body.end() || it->is_null()) return {};
  if (!it->is_string()) throw bad_request(std::string("\"") + key + "\" debe ser un texto.");
  std::string value = it->get<std::string>();
  if (has_control_characters(value) || !is_valid_utf8(value)) {
    throw bad_request(std::string("\"") + key + "\" tiene caracteres no válidos.");
  }
  return value;
}

bool is_host_name(const std::string& host) {
  // Checks characters and length, not structure; ":" and brackets let IPv6 literals such as [::1]
  // through. "/", "@" and blanks fail, which matters because smtp_send joins the host into a URL.
  return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']';
  });
}

}  // namespace

std::optional<SmtpSettings> SmtpAccount::load() {
  const auto stored = settings_.get(kSettingsKey);
  if (!stored || !stored->is_object()) return std::nullopt;
  SmtpSettings s;
  s.host = stored->value("host", "");
  s.port = stored->value("port", 0);
  s.security = stored->value("security", "tls");
  s.username = stored->value("username", "");
  s.from_name = stored->value("fromName", "");
  s.from_email = stored->value("fromEmail", "");
  // port falls back to 0 when its key is missing, so a record without one ends here.
  if (s.host.empty() || s.from_email.empty() || s.port <= 0) return std::nullopt;
  return s;
}

Json SmtpAccount::status() {
  const auto s = load();
  if (!s) return {{"configured", false}, {"hasPassword", false}};
  return {{"configured", true},          {"host", s->host},         {"port", s->port},
          {"security", s->security},     {"username", s->username}, {"fromName", s->from_name},
          {"fromEmail", s->from_email},  {"hasPassword", secrets_.has(kPasswordSecret)}};
}

void SmtpAccount::save(const Json& body) {
  SmtpSettings s;
  s.host = optional_text(body, "host");
  if (!is_host_name(s.host)) throw bad_request("Escribe el servidor SMTP (por ejemplo, smtp.ejemplo.com).");
  const auto port = body.find("port");
  // The range is tested as long long, before the narrowing to int. 587 passes, while "587" and
  // 587.5 are not integers and are refused.
  if (port == body.end() || !port->is_number_integer() || port->get<long long>() < 1 || port->get<long long>() > 65535) {
    throw bad_request("El puerto debe ser un número entre 1 y 65535.");
  }
  s.port = port->get<int>();
  s.security = optional_text(body, "security");
  // A missing key arrives as empty text and is refused: unlike load, save has no default.
  if (s.security != "tls" && s.security != "starttls") throw bad_request("La seguridad debe ser \"tls\" o \"starttls\".");
  s.from_email = optional_text(body, "fromEmail");
  if (!is_mail_address(s.from_email)) throw bad_request("El correo del remitente no es válido.");
  s.from_name = optional_text(body, "fromName");
  s.username = optional_text(body, "username");
  if (s.username.empty()) s.username = s.from_email;
  std::optional<std::string> password;
  // null counts as absent, so the stored password stays; an empty string is an error, not a way to
  // clear it.
  if (body.contains("password") && !body["password"].is_null()) {
    password = optional_text(body, "password");
    if (password->empty()) throw bad_request("La clave no puede estar vacía.");
  }
  // No check comes after this point, so a refused request leaves both stores as they were.
  settings_.set(kSettingsKey, {{"host", s.host},
                               {"port", s.port},
                               {"security", s.security},
                               {"username", s.username},
                               {"fromName", s.from_name},
                               {"fromEmail", s.from_email}});
  if (password) secrets_.set(kPasswordSecret, *password);
}

void SmtpAccount::remove() {
  settings_.erase(kSettingsKey);
  secrets_.erase(kPasswordSecret);
}

}  // namespace quillory::backend

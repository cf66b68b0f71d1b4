// Outgoing mail: the SMTP account, a test message, sending from a project with project
// files attached, and the project's list of sent messages (without their text).
#include <filesystem>

#include "api/service_state.h"
#include "core/api_error.h"
#include "core/random_id.h"
#include "core/time_text.h"
#include "files/project_files.h"
#include "mail/mime_message.h"
#include "mail/smtp_sender.h"
#include "mail/smtp_settings.h"

namespace quillory::backend {
namespace {

// Applies to To and Cc together: 60 plus 40 is accepted, 60 plus 41 is refused. An address that
// appears in both lists counts twice.
constexpr std::size_t kMaxRecipients = 100;
// Compared with the sum of the files' own bytes as read from the project, before the message is
// composed around them.
constexpr std::size_t kMaxAttachmentBytes = 40u * 1024u * 1024u;
// The whole list lives in one settings value that is rewritten after each send, so this cap bounds
// the cost of that rewrite.
constexpr std::size_t kMaxSentKept = 500;

// Sending and listing must build the same key, so both pass the id taken from the registry row.
std::string sent_key(const std::string& project_id) { return "mail.sent." + project_id; }

// Reads a list of addresses in the order given and keeps duplicates. A missing key and an explicit
// null mean the same: an error when the list is required, an empty list otherwise. The first bad
// entry rejects the whole request, so a partial list is never returned.
std::vector<std::string> address_list(const Json& body, const char* key, bool required) {
  std::vector<std::string> out;
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) {
    if (required) throw bad_request("Escribe al menos un destinatario.");
    return out;
  }
  if (!it->is_array()) throw bad_request(std::string("\"") + key + "\" debe ser una lista de correos.");
  for (const Json& item : *it) {
    if (!item.is_string() || !is_mail_address(item.get<std::string>())) {
      // An entry that isn't text is shown as JSON, so a 42 in the list is quoted back as 42
      // instead of failing on the string conversion.
      throw bad_request("Dirección de correo no válida: " + (item.is_string() ? item.get<std::string>() : item.dump()));
    }
    out.push_back(item.get<std::string>());
  }
  // An empty array gets past the missing-key test above, so "to": [] has to be caught here.
  if (required && out.empty()) throw bad_request("Escribe al menos un destinatario.");
  return out;
}

// Turns a failed outcome into a 502 whose reason tells the cases apart. The default branch would
// also take SmtpFailure::None, so callers must rule out success first. The rejected login is the
// one case that leaves out outcome.detail.
ApiError failure_error(const SmtpOutcome& outcome) {
  switch (outcome.failure) {
    case SmtpFailure::Auth:
      return ApiError(502, "El servidor de correo rechazó el usuario o la clave.", "smtp_auth");
    case SmtpFailure::Unreachable:
      return ApiError(502, "No se pudo conectar con el servidor de correo: " + outcome.detail, "smtp_unreachable");
    default:
      return ApiError(502, "El servidor de correo no aceptó el mensaje: " + outcome.detail, "smtp_rejected");
  }
}

struct ReadyAccount {
  SmtpSettings settings;
  std::string password;
};

// Both halves have to be present, the settings and the password; with either one missing the
// caller gets a 409 before anything is sent. The values are moved out into a struct of their own,
// so the account object can go when this returns.
ReadyAccount ready_account(ServiceState& state) {
  SmtpAccount account(state.settings(), state.secrets());
  auto settings = account.load();
  auto password = account.password();
  if (!settings || !password) {
    throw ApiError(409, "El correo de salida no está configurado.", "smtp_not_configured");
  }
  return {std::move(*settings), std::move(*password)};
}

// Takes the message by value because it overwrites the sender with the account's own, whatever the
// caller put there. Returns the message id only after smtp_send reports no failure; otherwise it
// throws, so code after a call can rely on the server having accepted the mail.
std::string deliver(ServiceState& state, const ReadyAccount& account, MailMessage message) {
  message.from_email = account.settings.from_email;
  message.from_name = account.settings.from_name;
  const std::string id = new_message_id(message.from_email);
  SmtpEnvelope envelope;
  envelope.from = message.from_email;
  envelope.recipients = message.to;
  // SMTP delivers to the envelope's recipients, not to the addresses in the headers. Without this
  // line the people in Cc would be shown in the message but not receive it.
  envelope.recipients.insert(envelope.recipients.end(), message.cc.begin(), message.cc.end());
  // The last argument is the text that separates the MIME parts. Neither base64 nor
  // quoted-printable output can contain "=_", and the random digits make a clash with plain text
  // improbable.
  envelope.data = compose_mime(message, id, std::chrono::system_clock::now(), "=_" + random_hex(12));
  const SmtpOutcome outcome = smtp_send(account.settings, account.password, envelope, state.config().smtp_ca_file);
  if (outcome.failure != SmtpFailure::None) throw failure_error(outcome);
  return id;
}

// Checks the project, the recipients and the attachments before it asks for the account, so a
// faulty request is reported as such even when no mail account is set up. The order at the end
// matters too: send first, then record, then reply.
void send_from_project(ServiceState& state, RequestContext& c) {
  const OpenProject project = state.open_project(c.param("id"));
  const Json body = parse_json_object(c.request.body);
  if (body.value("provider", std::string("smtp")) != "smtp") throw bad_request("Proveedor de correo desconocido.");
  MailMessage message;
  message.to = address_list(body, "to", true);
  message.cc = address_list(body, "cc", false);
  if (message.to.size() + message.cc.size() > kMaxRecipients) throw bad_request("Demasiados destinatarios.");
  message.subject = body.contains("subject") ? require_string(body, "subject") : std::string();
  message.body = body.contains("body") ? require_string(body, "body") : std::string();
  std::vector<std::string> attachment_paths;
  std::size_t total = 0;
  if (const auto it = body.find("attachments"); it != body.end() && !it->is_null()) {
    if (!it->is_array()) throw bad_request("\"attachments\" debe ser una lista de rutas.");
    for (const Json& item : *it) {
      if (!item.is_string()) throw bad_request("\"attachments\" debe ser una lista de rutas.");
      // The path from the request goes through the project's resolver instead of being opened as
      // written; the later steps use only the resolved file.
      const std::filesystem::path file = project.paths.resolve(item.get<std::string>());
      std::error_code ec;
      // With the error_code overload a file system error makes the test false instead of throwing,
      // so it ends in the same "not found" reply as a missing file or a folder.
      if (!std::filesystem::is_regular_file(file, ec)) throw not_found("No existe el adjunto " + item.get<std::string>() + ".");
      MailAttachment attachment{file.filename().string(), content_type_for(file), read_project_file(file)};
      // The running total is tested after each file, so with 30 MB and 15 MB files the second one
      // stops the loop and later files are not read.
      total += attachment.bytes.size();
      if (total > kMaxAttachmentBytes) throw ApiError(413, "Los adjuntos superan los 40 MB que admite un correo.");
      message.attachments.push_back(std::move(attachment));
      attachment_paths.push_back(project.paths.relative_text(file));
    }
  }
  const ReadyAccount account = ready_account(state);
  // These copies are for the sent list: the message itself is moved into deliver below and can't
  // be read afterwards.
  const Json to = message.to;
  const Json cc = message.cc;
  const std::string subject = message.subject;
  const std::string id = deliver(state, account, std::move(message));

  Json reply = {{"messageId", id}};
  // By now the mail has gone out. An exception leaving this block would turn into an error reply
  // and invite the user to send it a second time, so it becomes a warning in a normal reply.
  try {
    Json sent = state.settings().get(sent_key(project.row.id)).value_or(Json::array());
    // A stored value of another type is replaced by a fresh list, since push_back on it could
    // throw.
    if (!sent.is_array()) sent = Json::array();
    sent.push_back({{"messageId", id}, {"subject", subject}, {"at", iso_now()}, {"to", to}, {"cc", cc},
                    {"attachments", attachment_paths}});
    // New entries go at the end, so the oldest are at the front: with 501 entries, 501 - 500 = 1
    // is dropped from the start.
    if (sent.size() > kMaxSentKept) sent.erase(sent.begin(), sent.begin() + static_cast<long>(sent.size() - kMaxSentKept));
    state.settings().set(sent_key(project.row.id), sent);
  } catch (const std::exception&) {
    // The message left; only the record of it did not.
    reply["warning"] = "El correo se envió, pero no quedó registrado en la lista de enviados.";
  }
  reply_json(c.response, reply);
}

}  // namespace

// The handlers keep a reference to the state, so it must outlive the router they are added to.
void register_mail_routes(Router& router, ServiceState& state) {
  router.add("GET", "/api/integrations/smtp", [&state](RequestContext& c) {
    reply_json(c.response, SmtpAccount(state.settings(), state.secrets()).status());
  });
  router.add("PUT", "/api/integrations/smtp", [&state](RequestContext& c) {
    SmtpAccount(state.settings(), state.secrets()).save(parse_json_object(c.request.body));
    reply_empty(c.response);
  });
  router.add("DELETE", "/api/integrations/smtp", [&state](RequestContext& c) {
    SmtpAccount(state.settings(), state.secrets()).remove();
    reply_empty(c.response);
  });
  router.add("POST", "/api/integrations/smtp/test", [&state](RequestContext& c) {
    const ReadyAccount account = ready_account(state);
    MailMessage message;
    // The test goes to the account's own sender address, so it needs no recipient from the client.
    // It runs through the same deliver as project mail and fails with the same errors.
    message.to = {account.settings.from_email};
    message.subject = "Prueba de correo de Quillory";
    message.body = "Este es un correo de prueba. Si lo recibes, el correo de salida está bien configurado.\n";
    deliver(state, account, std::move(message));
    reply_json(c.response, {{"sentTo", account.settings.from_email}});
  });
  router.add("POST", "/api/projects/{id}/mail/send", [&state](RequestContext& c) { send_from_project(state, c); });
  router.add("GET", "/api/projects/{id}/mail/sent", [&state](RequestContext& c) {
    // Only the registry row is needed here. The handler doesn't open the project's folder, as
    // sending does, so the list doesn't depend on the folder.
    const ProjectRow row = state.require_project(c.param("id"));
    Json sent = state.settings().get(sent_key(row.id)).value_or(Json::array());
    if (!sent.is_array()) sent = Json::array();
    reply_json(c.response, {{"sent", sent}});
  });
}

}  // namespace quillory::backend

/*
 * Sends Google Drive requests over HTTP and turns the answers into checked JSON or raw bytes. The
 * public calls build a URL from the configured base addresses and hand it to send, which adds the
 * token, repeats a request once after a 401 and maps failures to ApiError. Replies that describe a
 * file then pass through json_of, while downloads return the body as it came.
 */
#include "google/drive_client.h"

#include <algorithm>

#include "core/api_error.h"
#include "core/json_util.h"
#include "core/random_id.h"
#include "net/http_client.h"

namespace quillory::backend {
namespace {

constexpr const char* kFields = "fields=id,name,mimeType,version,webViewLink,parents";
constexpr std::size_t kMaxDownload = 256u * 1024u * 1024u;

}  // namespace

// Ids go into request URLs unescaped, so this check has to come first: a character such as / or ?
// would change which resource is addressed.
bool is_drive_id(const std::string& id) {
  return !id.empty() && id.size() <= 200 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

DriveClient::Reply DriveClient::send(const std::string& method, const std::string& url, const std::string& body,
                                     const std::string& content_type, std::size_t max_bytes) {
  for (int attempt = 0;; ++attempt) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    // Asked for inside the loop, so the second attempt picks up a new token after
    // expire_access_token.
    request.headers = {{"Authorization", "Bearer " + auth_.access_token()}};
    if (!content_type.empty()) request.headers.emplace_back("Content-Type", content_type);
    request.body = body;
    request.max_bytes = max_bytes;
    request.timeout = std::chrono::minutes(5);
    const HttpResponse response = http_send(request);
    if (response.failure == HttpResponse::Failure::TooLarge) throw ApiError(413, "El archivo de Drive es demasiado grande.");
    if (response.failure != HttpResponse::Failure::None) throw ApiError(502, "No se pudo contactar Google Drive.");
    // Only the first 401 is retried; a second one falls through to the google_auth error below, so
    // the loop sends two requests at most.
    if (response.status == 401 && attempt == 0) {
      auth_.expire_access_token();
      continue;
    }
    if (response.status == 404) throw not_found("El archivo ya no está en Google Drive.");
    if (response.status == 401 || response.status == 403) {
      throw ApiError(409, "Google Drive no dio permiso. Vuelve a conectar Google Drive.", "google_auth");
    }
    if (response.status < 200 || response.status >= 300) {
      throw ApiError(502, "Google Drive respondió con un error (" + std::to_string(response.status) + ").");
    }
    return {response.status, response.body};
  }
}

Json DriveClient::json_of(const Reply& reply) {
  Json value = parse_json_bounded(reply.body);
  // DriveSync reads the id of a reply without testing for it, so a reply lacking a well-formed one
  // is rejected here.
  if (!value.is_object() || !value.contains("id") || !value["id"].is_string() ||
      !is_drive_id(value["id"].get<std::string>())) {
    throw ApiError(502, "Google Drive respondió algo inesperado.");
  }
  return value;
}

Json DriveClient::metadata(const std::string& id) {
  if (!is_drive_id(id)) throw bad_request("Identificador de Drive no válido.");
  return json_of(send("GET", auth_.config().api_url + "/files/" + id + "?" + kFields, "", "", 1024 * 1024));
}

std::string DriveClient::download(const std::string& id, const std::string& mime_type) {
  if (!is_drive_id(id)) throw bad_request("Identificador de Drive no válido.");
  // A Google Doc has no stored bytes to fetch, so it is exported as .docx; other types are
  // downloaded as they are with alt=media.
  const std::string url = mime_type == kGoogleDocMime
                              ? auth_.config().api_url + "/files/" + id + "/export?mimeType=" +
                                    "application%2Fvnd.openxmlformats-officedocument.wordprocessingml.document"
                              : auth_.config().api_url + "/files/" + id + "?alt=media";
  return send("GET", url, "", "", kMaxDownload).body;
}

Json DriveClient::replace_content(const std::string& id, const std::string& bytes, const std::string& content_type) {
  if (!is_drive_id(id)) throw bad_request("Identificador de Drive no válido.");
  return json_of(send("PATCH", auth_.config().upload_url + "/files/" + id + "?uploadType=media&" + kFields, bytes,
                      content_type, 1024 * 1024));
}

Json DriveClient::create(const Json& meta, const std::string& bytes, const std::string& content_type) {
  // The random part makes it very unlikely that the boundary turns up inside the file's bytes,
  // which would end that part early.
  const std::string boundary = "quillory" + random_hex(12);
  // The order of the parts matters to Drive: the JSON metadata comes first, then the content with
  // its own type.
  std::string body = "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n" + dump_json(meta) +
                     "\r\n--" + boundary + "\r\nContent-Type: " + content_type + "\r\n\r\n";
  body += bytes;
  body += "\r\n--" + boundary + "--\r\n";
  return json_of(send("POST", auth_.config().upload_url + "/files?uploadType=multipart&" + std::string(kFields), body,
                      "multipart/related; boundary=" + boundary, 1024 * 1024));
}

}  // namespace quillory::backend

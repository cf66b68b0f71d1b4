/*
 * Runs one HTTP request to its end on the calling thread, with a libcurl multi handle so that it
 * can look at a cancel flag between steps. The callbacks share a Transfer with http_send: on_write
 * collects or streams the reply, and on_open_socket, installed when the request has a guard,
 * judges the address of each new connection. A callback can only tell libcurl to give up, so it
 * leaves the reason as a flag in Transfer, which http_send reads when it fills in the failure.
 */
#include "net/http_client.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace quillory::backend {
namespace {

constexpr int kPollMillis = 25;

void global_init() {
  // curl_global_init belongs before the first handle and should not run in several threads at
  // once; http_send calls this first, and call_once does the rest.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  const HttpRequest* request = nullptr;
  const std::function<bool(std::string_view)>* on_chunk = nullptr;
  CURL* easy = nullptr;
  HttpResponse response;
  std::size_t received = 0;
  bool refused = false;
  bool too_large = false;
  bool stopped = false;
};

long current_status(CURL* easy) {
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer->received += length;
  // The limit is inclusive: with max_bytes at 10, chunks of 6 and 4 pass, while 6 and 5 make 11
  // and the second is dropped whole. Returning 0 makes libcurl abort the transfer.
  if (transfer->received > transfer->request->max_bytes) {
    transfer->too_large = true;
    return 0;
  }
  const long status = current_status(transfer->easy);
  const bool success = status >= 200 && status < 300;
  // Replies outside 200 to 299 go into body even when streaming, so the caller can read the error
  // text and on_chunk does not get it as content.
  if (success && transfer->on_chunk && *transfer->on_chunk) {
    if (!(*transfer->on_chunk)(std::string_view(data, length))) {
      transfer->stopped = true;
      return 0;
    }
    return length;
  }
  transfer->response.body.append(data, length);
  return length;
}

curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* transfer = static_cast<Transfer*>(user);
  const auto* target = reinterpret_cast<const sockaddr*>(&address->addr);
  // The address is already resolved here, so a host name that leads to a private address is
  // stopped as well. guard is not null, since http_send installs this callback only when it is
  // set.
  if (purpose != CURLSOCKTYPE_IPCXN || !address_allowed(target, *transfer->request->guard)) {
    transfer->refused = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

HttpResponse failure(HttpResponse::Failure kind, std::string message) {
  HttpResponse response;
  response.failure = kind;
  response.error = std::move(message);
  return response;
}

}  // namespace

bool is_http_url(std::string_view url) {
  const auto starts = [&](std::string_view prefix) {
    // Something must follow the prefix, so a bare scheme is refused. The comparison below ignores
    // the letter case of the URL.
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

HttpResponse http_send(const HttpRequest& request, const std::function<bool(std::string_view)>& on_chunk) {
  global_init();
  if (!is_http_url(request.url)) return failure(HttpResponse::Failure::Refused, "La dirección no es http ni https.");
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return failure(HttpResponse::Failure::Network, "No se pudo preparar la conexión.");

  Transfer transfer;
  transfer.request = &request;
  transfer.on_chunk = &on_chunk;
  transfer.easy = easy.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    // append returns the list's head, hence release and reset. It copies the text, so line may go.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  // A header without a value is left out of the request: libcurl could otherwise send "Expect:
  // 100-continue" and wait for the server before the body.
  if (!request.body.empty() && request.method != "GET") headers.reset(curl_slist_append(headers.release(), "Expect:"));

  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Quillory/0.1");
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  // With 0 redirects libcurl's default stands and a 3xx reply comes back as it is.
  if (request.max_redirects > 0) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
  }
  // Any method but GET may carry a body (PATCH uploads, for one).
  if (request.method == "POST" || request.method == "PUT" || (request.method != "GET" && !request.body.empty())) {
    // libcurl does not copy the body, so request.body must stay unchanged until the transfer ends.
    // The explicit size lets bodies with NUL bytes through.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  if (request.method != "GET" && request.method != "POST") {
    // POSTFIELDS makes the request a POST and this replaces the method word, so PUT and PATCH keep
    // their body.
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.guard) {
    // The guard judges the peer itself, so no proxy may stand in between.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &transfer);
  }

  curl_multi_add_handle(multi.get(), e);
  int running = 1;
  bool cancelled = false;
  while (running > 0) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    if (running == 0) break;
    if (request.cancel && request.cancel->load()) {
      cancelled = true;
      break;
    }
    // Returns early on socket activity and otherwise after 25 ms, so a waiting transfer soon sees
    // a cancel.
    curl_multi_poll(multi.get(), nullptr, 0, kPollMillis, nullptr);
  }
  CURLcode result = CURLE_OK;
  int queued = 0;
  // One handle gives at most one DONE message. After a cancel there may be none and result stays
  // CURLE_OK, so cancelled needs its own test below.
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  // The easy handle has to leave the multi handle before it is cleaned up; after a cancel this
  // also ends the transfer.
  curl_multi_remove_handle(multi.get(), e);

  HttpResponse& response = transfer.response;
  response.status = static_cast<int>(current_status(e));
  char* type = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) response.content_type = type;
  char* final_url = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK && final_url) response.final_url = final_url;

  // The flags come before result, since libcurl reports a refused socket as a failed connection
  // and an aborted write as a write error. A stop by the caller leaves failure untouched.
  if (cancelled) {
    response.failure = HttpResponse::Failure::Cancelled;
    response.error = "Cancelado.";
  } else if (transfer.refused) {
    response.failure = HttpResponse::Failure::Refused;
    response.error = "La dirección no es pública: no se permite.";
  } else if (transfer.too_large) {
    response.failure = HttpResponse::Failure::TooLarge;
    response.error = "La respuesta es demasiado grande.";
  } else if (transfer.stopped) {
    // The caller stopped reading on purpose.
  } else if (result == CURLE_OPERATION_TIMEDOUT) {
    response.failure = HttpResponse::Failure::Timeout;
    response.error = "Se agotó el tiempo de espera.";
  } else if (result == CURLE_TOO_MANY_REDIRECTS) {
    response.failure = HttpResponse::Failure::Refused;
    response.error = "Demasiadas redirecciones.";
  } else if (result != CURLE_OK) {
    response.failure = HttpResponse::Failure::Network;
    response.error = std::string("No se pudo conectar: ") + curl_easy_strerror(result);
  }
  return response;
}

}  // namespace quillory::backend
